/* Resource and control ids of Zelkar Drive: plain defines, read by windres. */
#ifndef ZELKAR_DRIVE_RESOURCE_IDS_H
#define ZELKAR_DRIVE_RESOURCE_IDS_H

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_ZELKARDRIVE_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_INSTALL 1000
#define IDC_BROWSE 1001
#define IDC_KEIL_FOLDER 1002

#define IDM_ABOUTBOX 0x0010

#endif
