#include "platform/x11/xwayland_windows.h"

#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_server.h"

void
completeFromXWayland(std::vector<ListedWindow> *windows)
{
	std::vector<size_t> positions;
	std::vector<WindowFacts> facts;
	for (size_t i = 0; i < windows->size(); i++) {
		const ListedWindow &w = (*windows)[i];
		if (w.x11Window == 0 || (!w.title.empty() && w.processId != 0))
			continue;
		positions.push_back(i);
		WindowFacts f = WindowFacts();
		f.topLevel = f.client = w.x11Window;
		facts.push_back(f);
	}
	if (positions.empty())
		return;
	beginServerTraffic();
	bool read = openDisplay();
	if (read) {
		sendOwnerSupportQuery();
		collectOwnerSupport();
		readClientFacts(&facts);
		read = xcb_connection_has_error(connection) == 0;
	}
	closeDisplay();
	endServerTraffic();
	for (size_t k = 0; read && k < positions.size(); k++) {
		ListedWindow &w = (*windows)[positions[k]];
		if (w.title.empty())
			w.title = keptTitle(facts[k].title, facts[k].titleLength);
		if (w.processId == 0 && facts[k].ownerKnown)
			w.processId = facts[k].processId;
	}
}
