// Resource ids of tolvanix.exe.
#pragma once

#define IDI_TOLVANIX 1
#define IDR_IMAGE1 101
