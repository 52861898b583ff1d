// Resource ids of tolvanix.exe.
#pragma once

#define IDI_TOLVANIX 1
#define IDR_HOME_PAGE_PICTURE 101
