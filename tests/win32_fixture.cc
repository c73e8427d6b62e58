// Puts top-level windows with chosen titles on a Windows desktop for the
// tests, then keeps them there until its standard input closes.
//
//   win32_fixture TITLE ...
//
// Windows are created in order, each brought to the top, so the last is
// topmost. An empty TITLE makes an untitled window. It prints "ready PID"
// with its own process id when the windows are up.
#include <windows.h>

#include <stdio.h>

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

int
main(int argc, char *argv[])
{
	WNDCLASSA windowClass = {};
	windowClass.lpfnWndProc = windowProcedure;
	windowClass.hInstance = GetModuleHandleA(NULL);
	windowClass.lpszClassName = "WinseekFixture";
	RegisterClassA(&windowClass);

	for (int i = 1; i < argc; i++) {
		HWND window = CreateWindowExA(0, "WinseekFixture", argv[i],
		    WS_OVERLAPPEDWINDOW, 10 * i, 10 * i, 200, 100, NULL, NULL,
		    windowClass.hInstance, NULL);
		if (window == NULL) {
			fprintf(stderr, "win32_fixture: cannot create a window\n");
			return 1;
		}
		SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
		    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
	}
	// The thread id travels as the thread's parameter.
	CreateThread(NULL, 0, waitForInputToClose,
	    reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(GetCurrentThreadId())),
	    0, NULL);
	printf("ready %lu\n", GetCurrentProcessId());
	fflush(stdout);

	MSG message;
	while (GetMessageA(&message, NULL, 0, 0) > 0)
		DispatchMessageA(&message);
	return 0;
}
