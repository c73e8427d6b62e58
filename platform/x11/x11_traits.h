// The class of client windows and where each lies on the screen, asked
// in the same batch as their titles and owners: what a compositor that
// does not name its X11 windows tells of them as well.
#ifndef WINSEEK_PLATFORM_X11_TRAITS_H
#define WINSEEK_PLATFORM_X11_TRAITS_H

#include <vector>

#include <xcb/xcb.h>

#include "platform/compositors/window_list.h"

struct TraitRequests {
	std::vector<xcb_window_t> clients;
	std::vector<xcb_get_property_cookie_t> classes;
	std::vector<xcb_get_geometry_cookie_t> sizes;
	std::vector<xcb_translate_coordinates_cookie_t> places;
};

void sendTraitRequests(const std::vector<xcb_window_t> &clients,
    TraitRequests *requests);
// A trait the server would not tell is left untold: a window gone.
std::vector<X11Traits> collectTraits(const TraitRequests &requests);

#endif
