/* Resource and control ids of the driver's dialogs, shared by the resource
 * script and the code: plain defines only, windres reads this file too. */
#ifndef ZELKAR_DIALOG_IDS_H
#define ZELKAR_DIALOG_IDS_H

/* Templates and the bitmap. */
#define IDD_TARGET_SETTINGS 5000
#define IDD_MODELESS 5001
#define IDD_FLASH_DOWNLOAD 5002
#define IDB_FLASH_PICTURE 5005

/* Flash Download Setup (5002). */
#define IDC_ERASE_FLASH 5003
#define IDC_PROGRAM_FLASH 5004
#define IDC_VERIFY_FLASH 5005

/* Target Settings (5000). */
#define IDC_PORT 1009
#define IDC_BAUD 1010
#define IDC_SPARE0 1013
#define IDC_SPARE1 5001
#define IDC_SPARE2 5002
#define IDC_VENDOR_ID 5009
#define IDC_PRODUCT_ID 5013
#define IDC_VERSION 5014
#define IDC_OPEN_PROBE 5006
#define IDC_CLOSE_PROBE 5015
#define IDC_LOG 5016
#define IDC_TEST_SETTINGS 5017
#define IDC_TEST_WRITE_SHORT 5018
#define IDC_TEST_WRITE_LONG 5019
#define IDC_TEST_READ_SHORT 5020
#define IDC_TEST_READ_LONG 5021

#endif
