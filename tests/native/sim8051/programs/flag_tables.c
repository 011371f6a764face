// Exhaustive flag tables logged to XDATA, compared byte for byte at the end:
//   0x0000: ADDC and SUBB, every A, 8 edge operands, carry in 0 and 1:
//           result, PSW, result, PSW
//   0x4000: DA A, every A, with CY/AC = 00, 01 (AC), 10 (CY), 11: result, PSW
//   0x4800: MUL AB and DIV AB, every A, 8 non-zero B: A, B, PSW twice
void tables(void) __naked {
  __asm
    mov 0x40,#0x00
    mov 0x41,#0x01
    mov 0x42,#0x0F
    mov 0x43,#0x10
    mov 0x44,#0x7F
    mov 0x45,#0x80
    mov 0x46,#0x9A
    mov 0x47,#0xFF
    mov 0x48,#0x01
    mov 0x49,#0x02
    mov 0x4A,#0x07
    mov 0x4B,#0x10
    mov 0x4C,#0x55
    mov 0x4D,#0x80
    mov 0x4E,#0xFE
    mov 0x4F,#0xFF

    mov dptr,#0x0000
    mov r1,#0x40
00001$:
    mov r5,#0
00002$:
    mov r7,#0
00003$:
    mov a,r5
    rrc a
    mov a,r7
    addc a,@r1
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    mov a,r5
    rrc a
    mov a,r7
    subb a,@r1
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    inc r7
    cjne r7,#0,00003$
    inc r5
    cjne r5,#2,00002$
    inc r1
    cjne r1,#0x48,00001$

    mov dptr,#0x4000
    mov r5,#0x00
00010$:
    mov r7,#0
00011$:
    mov psw,r5
    mov a,r7
    da a
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    inc r7
    cjne r7,#0,00011$
    mov a,r5
    add a,#0x40
    mov r5,a
    jnc 00010$

    mov dptr,#0x4800
    mov r1,#0x48
00020$:
    mov r7,#0
00021$:
    mov b,@r1
    mov a,r7
    setb c
    mul ab
    movx @dptr,a
    inc dptr
    mov a,b
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    mov b,@r1
    mov a,r7
    setb c
    div ab
    movx @dptr,a
    inc dptr
    mov a,b
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    inc r7
    cjne r7,#0,00021$
    inc r1
    cjne r1,#0x50,00020$
    mov psw,#0
    ret
  __endasm;
}

void main(void) {
  tables();
  while (1) {
  }
}
