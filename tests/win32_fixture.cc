// Puts top-level windows with chosen titles on a Windows desktop for the
// tests, then keeps them there until its standard input closes.
//
//   win32_fixture [--churn] TITLE ...
//
// Windows are created in order, each brought to the top, so the last is
// topmost. An empty TITLE makes an untitled window. It prints "ready PID"
// with its own process id when the windows are up. --churn then goes on
// creating and destroying titled windows as fast as it can.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <deque>
#include <string>

static LRESULT CALLBACK
windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
	return DefWindowProcA(window, message, wParam, lParam);
}

static DWORD WINAPI
waitForInputToClose(LPVOID mainThread)
{
	char buffer[256];
	DWORD got;
	HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
	while (ReadFile(input, buffer, sizeof buffer, &got, NULL) && got > 0)
		;
	PostThreadMessageA(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(mainThread)),
	    WM_QUIT, 0, 0);
	return 0;
}

static HWND
makeWindow(const char *title, int n)
{
	HWND window = CreateWindowExA(0, "WinseekFixture", title,
	    WS_OVERLAPPEDWINDOW, 10 * (n % 50), 10 * (n % 50), 200, 100, NULL,
	    NULL, GetModuleHandleA(NULL), NULL);
	if (window != NULL)
		SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
		    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
	return window;
}

// Windows come and go at the top of the z-order while the tests walk it.
static void
churn()
{
	std::deque<HWND> alive;
	MSG message;
	for (int n = 0;; n++) {
		while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
			if (message.message == WM_QUIT)
				return;
			DispatchMessageA(&message);
		}
		alive.push_back(makeWindow(("Churn " + std::to_string(n)).c_str(), n));
		if (alive.size() > 20) {
			DestroyWindow(alive.front());
			alive.pop_front();
		}
	}
}

int
main(int argc, char *argv[])
{
	WNDCLASSA windowClass = {};
	windowClass.lpfnWndProc = windowProcedure;
	windowClass.hInstance = GetModuleHandleA(NULL);
	windowClass.lpszClassName = "WinseekFixture";
	RegisterClassA(&windowClass);

	bool churning = false;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--churn") == 0) {
			churning = true;
		} else if (makeWindow(argv[i], i) == NULL) {
			fprintf(stderr, "win32_fixture: cannot create a window\n");
			return 1;
		}
	}
	// The thread id travels as the thread's parameter.
	CreateThread(NULL, 0, waitForInputToClose,
	    reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(GetCurrentThreadId())),
	    0, NULL);
	printf("ready %lu\n", GetCurrentProcessId());
	fflush(stdout);

	if (churning) {
		churn();
		return 0;
	}
	MSG message;
	while (GetMessageA(&message, NULL, 0, 0) > 0)
		DispatchMessageA(&message);
	return 0;
}
