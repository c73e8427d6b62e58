// What user32 and the process table say of the desktop's titled top-level
// windows, asked directly, for the tests to hold winseek.exe against:
//
//   win32_oracle
//   win32_oracle --pause-task-manager
//
// One line a window that has a title, in EnumWindows' order: its owner's
// process id, that process's program, then the title's bytes in the ANSI
// code page and in UTF-8 (whole, in hex), each followed by where each of
// its characters ends in those bytes, each character converted alone
// from the title's UTF-16.
//
// With --pause-task-manager, it chooses View > Update Speed > Paused in
// each of taskmgr's windows instead, as a user would: Wine 8's server can
// die when taskmgr's refresh walks every process's handles just as a
// process starts or ends, and the tests start and end many.
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

static std::vector<HWND> windows;

static BOOL CALLBACK
holdWindow(HWND window, LPARAM)
{
	windows.push_back(window);
	return TRUE;
}

static std::map<DWORD, std::string>
programs()
{
	std::map<DWORD, std::string> names;
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	PROCESSENTRY32 entry;
	entry.dwSize = sizeof entry;
	for (BOOL more = Process32First(snapshot, &entry); more;
	    more = Process32Next(snapshot, &entry))
		names[entry.th32ProcessID] = entry.szExeFile;
	CloseHandle(snapshot);
	return names;
}

static int
bytesIn(UINT codePage, const wchar_t *text, int count, char *out, int size)
{
	return WideCharToMultiByte(codePage, 0, text, count, out, size, NULL, NULL);
}

static void
printTitle(UINT codePage, const wchar_t *title, int length)
{
	char whole[16384];
	int bytes = bytesIn(codePage, title, length, whole, sizeof whole);
	printf("\t");
	for (int i = 0; i < bytes; i++)
		printf("%02x", (unsigned char)whole[i]);
	printf("\t");
	int end = 0;
	for (int i = 0; i < length;) {
		int units = IS_HIGH_SURROGATE(title[i]) && i + 1 < length ? 2 : 1;
		char one[16];
		end += bytesIn(codePage, title + i, units, one, sizeof one);
		printf("%s%d", i == 0 ? "" : ",", end);
		i += units;
	}
}

// taskmgr's own command (programs/taskmgr/resource.h in Wine).
static const WPARAM updateSpeedPaused = 32784;

int
main(int argc, char **argv)
{
	EnumWindows(holdWindow, 0);
	std::map<DWORD, std::string> names = programs();
	bool pause = argc == 2 && std::string(argv[1]) == "--pause-task-manager";
	for (HWND window : windows) {
		if (pause) {
			DWORD pid = 0;
			GetWindowThreadProcessId(window, &pid);
			if (names[pid] == "taskmgr.exe")
				PostMessageA(window, WM_COMMAND, updateSpeedPaused, 0);
			continue;
		}
		wchar_t title[4096];
		int length = GetWindowTextW(window, title, 4096);
		if (length <= 0)
			continue;
		DWORD pid = 0;
		GetWindowThreadProcessId(window, &pid);
		printf("%lu\t%s", (unsigned long)pid, names[pid].c_str());
		printTitle(CP_ACP, title, length);
		printTitle(CP_UTF8, title, length);
		printf("\n");
	}
	return 0;
}
