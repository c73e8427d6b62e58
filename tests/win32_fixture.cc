// Puts top-level windows with chosen titles on a Windows desktop for the
// tests, then keeps them there until its standard input closes.
//
//   win32_fixture [--churn | --restack] TITLE ...
//
// Windows are created in order, each brought to the top, so the last is
// topmost. An empty TITLE makes an untitled window. It prints "ready PID"
// with its own process id when the windows are up. --churn then goes on
// creating and destroying titled windows as fast as it can. --restack puts
// up twenty more, "Restack 0" to "Restack 19", and goes on moving them one
// at a time to just above the first TITLE's window, which stays below.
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

// Windows keep moving down past the ones a walk has yet to read.
static void
restack(const HWND moving[20], HWND below)
{
	MSG message;
	for (int n = 0;; n = (n + 1) % 20) {
		while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
			if (message.message == WM_QUIT)
				return;
			DispatchMessageA(&message);
		}
		// Placed after the window just above the one below: between them.
		HWND above = GetWindow(below, GW_HWNDPREV);
		if (above != moving[n])
			SetWindowPos(moving[n], above, 0, 0, 0, 0,
			    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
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

	bool churning = false, restacking = false;
	HWND first = NULL;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--churn") == 0) {
			churning = true;
		} else if (strcmp(argv[i], "--restack") == 0) {
			restacking = true;
		} else {
			HWND window = makeWindow(argv[i], i);
			if (window == NULL) {
				fprintf(stderr, "win32_fixture: cannot create a window\n");
				return 1;
			}
			if (first == NULL)
				first = window;
		}
	}
	HWND moving[20];
	for (int n = 0; restacking && n < 20; n++)
		moving[n] = makeWindow(("Restack " + std::to_string(n)).c_str(), n);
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
	if (restacking && first != NULL) {
		restack(moving, first);
		return 0;
	}
	MSG message;
	while (GetMessageA(&message, NULL, 0, 0) > 0)
		DispatchMessageA(&message);
	return 0;
}
