// Assembly-heavy: opcodes compilers seldom emit, and a sweep of
// ADDC/SUBB/DA flags over many operand values logged to XDATA.
#include <stdint.h>

// Exactly filled by flag_sweep(): R7 takes 20 values, 0 to 247 in steps of 13, and each logs 4
// bytes. A smaller step or another logged byte needs a larger array.
__xdata uint8_t flag_log[80];
// Pinned at 0x40 because rare() reaches these bytes by literal address, not by symbol.
volatile __data __at(0x40) uint8_t scratch[20];

// Carry in comes from the operand itself, bit 0 for ADDC and bit 1 for SUBB. PSW is parked in R6
// before DA A changes the flags, so each entry holds the adjusted sum, the flags of the ADDC, then
// the SUBB result and its flags. For R7 = 0 the sum 0x5F is logged as 0x65, and the difference as
// 0x64 with CY set. The loop ends when adding 13 carries out of 8 bits.
void flag_sweep(void) __naked {
  __asm
    mov dptr,#_flag_log
    mov r7,#0x00
00040$:
    mov a,r7
    mov c,acc.0
    addc a,#0x5F
    mov r6,psw
    da a
    movx @dptr,a
    inc dptr
    mov a,r6
    movx @dptr,a
    inc dptr
    mov a,r7
    mov c,acc.1
    subb a,#0x9C
    movx @dptr,a
    inc dptr
    mov a,psw
    movx @dptr,a
    inc dptr
    mov a,r7
    add a,#0x0D
    mov r7,a
    jnc 00040$
    ret
  __endasm;
}

// Naked, so the closing ret is the function's own and pushes and pops must balance by hand. PSW
// goes back to 0 after the bank 3 section, because later code expects R0-R7 in bank 0.
void rare(void) __naked {
  // Some results to check against: the DJNZ sum 10+9+...+1 leaves 0x37 in 0x44. MOVC with A = 3
  // skips the 2-byte sjmp and one table byte, so 0x4B gets 0x22. JMP with A = 2 lands on the
  // second sjmp and 0x4C gets 0x12. 0x38 + 0x49 adjusts to 0x87 in 0x4F.
  __asm
    ; XCHD, SWAP, XCH in all forms
    mov a,#0x5A
    mov r0,#0x40
    mov @r0,#0xC3
    xchd a,@r0
    swap a
    xch a,@r0
    mov r3,#0x77
    xch a,r3
    xch a,0x41
    ; rotates through carry
    setb c
    mov a,#0x81
    rlc a
    rrc a
    clr c
    rrc a
    rl a
    rr a
    mov 0x41,a
    ; 16-bit subtract with borrow, SUBB overflow, ADDC with AC and OV
    clr c
    mov a,#0x34
    subb a,#0x56
    mov r4,a
    mov a,#0x12
    subb a,#0x0F
    mov r5,a
    clr c
    mov a,#0x80
    subb a,#0x01
    mov 0x42,psw
    setb c
    mov a,#0x7F
    addc a,#0x08
    mov 0x43,psw
    ; DJNZ and CJNE loops
    mov r2,#10
    clr a
00001$:
    add a,r2
    djnz r2,00001$
    mov 0x44,a
    mov r6,#0
00002$:
    inc r6
    cjne r6,#7,00002$
    mov a,#3
    cjne a,#5,00003$
00003$:
    mov 0x45,psw
    mov 0x46,#0x99
    cjne a,0x46,00004$
00004$:
    mov r0,#0x46
    cjne @r0,#0x99,00005$
00005$:
    mov 0x47,#4
00006$:
    djnz 0x47,00006$
    ; JBC clears the bit it jumps on
    setb 0x03
00007$:
    jbc 0x03,00008$
    sjmp 00009$
00008$:
    inc 0x48
    sjmp 00007$
00009$:
    ; carry logic with inverted operands
    setb c
    clr 0x04
    anl c,/0x04
    mov 0x05,c
    anl c,0x04
    orl c,/0x04
    mov 0x06,c
    orl c,0x04
    cpl c
    mov 0x07,c
    cpl 0x07
    ; MOVX @Ri takes the high address byte from P2
    mov 0xA0,#0x01
    mov r0,#0x20
    mov a,#0x6B
    movx @r0,a
    inc r0
    cpl a
    movx @r0,a
    mov r1,#0x20
    movx a,@r1
    mov 0x49,a
    mov 0xA0,#0x02
    movx a,@r1
    mov 0x4A,a
    ; MOVC @A+PC reads relative to the next instruction
    mov a,#3
    movc a,@a+pc
    sjmp 00010$
    .db 0x11,0x22,0x33
00010$:
    mov 0x4B,a
    ; JMP @A+DPTR through a table of SJMPs
    mov dptr,#00011$
    mov a,#2
    jmp @a+dptr
00011$:
    sjmp 00012$
    sjmp 00013$
    sjmp 00012$
00012$:
    mov 0x4C,#0xEE
    sjmp 00014$
00013$:
    mov 0x4C,#0x12
00014$:
    ; PUSH/POP of ACC and PSW, bank 3 selected meanwhile
    mov a,#0x3C
    mov psw,#0x98
    mov r0,#0x5D
    push acc
    push psw
    mov a,#0x01
    clr c
    mov psw,#0x00
    pop psw
    pop acc
    mov 0x4D,a
    mov 0x4E,psw
    mov psw,#0x00
    ; MUL, DIV, DA
    mov a,#0x0F
    mov b,#0x11
    mul ab
    mov r7,b
    mov a,#200
    mov b,#7
    div ab
    mov r6,b
    mov a,#0x38
    add a,#0x49
    da a
    mov 0x4F,a
    ; logic on direct bytes, @Ri and immediates
    mov r0,#0x4F
    add a,@r0
    orl 0x50,#0xF0
    anl 0x50,#0x3C
    xrl 0x50,a
    orl a,0x50
    anl a,#0x7E
    xrl a,@r0
    orl 0x50,a
    anl 0x50,a
    ; INC/DEC in all forms, INC DPTR across 0xFFFF
    mov dptr,#0xFFFF
    inc dptr
    dec @r0
    inc @r0
    inc 0x51
    dec 0x51
    dec 0x51
    dec a
    cpl a
    ; bits of ACC and B
    setb acc.7
    cpl b.0
    mov c,b.0
    mov acc.1,c
    jb acc.1,00015$
    inc 0x52
00015$:
    jnb b.1,00016$
    inc 0x53
00016$:
    ; moves between direct, indirect and registers
    mov r1,#0x44
    mov 0x54,@r1
    mov @r1,0x41
    mov r2,0x42
    mov 0x55,r2
    mov 0x56,0x43
    ; AJMP and ACALL inside the page
    acall 00017$
    ajmp 00018$
00017$:
    inc 0x53
    ret
00018$:
    jz 00019$
    jnz 00019$
00019$:
    ret
  __endasm;
}

void main(void) {
  flag_sweep();
  rare();
  while (1) {
  }
}
