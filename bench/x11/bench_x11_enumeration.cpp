// The time of an X11 enumeration of the shipped liborvel2.so beside a floor:
// a client of XCB's own that asks the server for the same things the same
// way, every request of a stage at once (the screen resources, the primary
// output, the monitors, the resource database and the EDID atom; every
// output; every CRTC and every EDID): three round trips on an open
// connection.
//
//   ov_bench_x11_enumeration library|floor ROUNDS   the least and the median
//                                                   time of a warm round, in us
//   ov_bench_x11_enumeration once|twice             one enumeration on a new
//                                                   connection (and one more on
//                                                   it), for a proxy that counts
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvel2.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the floor reads: as many screens as the library finds.
int floorRound(xcb_connection_t* c, xcb_window_t root) {
    auto resources = xcb_randr_get_screen_resources_current(c, root);
    auto primary = xcb_randr_get_output_primary(c, root);
    auto database = xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    auto atom = xcb_intern_atom(c, 1, 4, "EDID");
    auto monitors = xcb_randr_get_monitors(c, root, 1);
    xcb_randr_get_screen_resources_current_reply_t* r = xcb_randr_get_screen_resources_current_reply(c, resources, nullptr);
    std::free(xcb_randr_get_output_primary_reply(c, primary, nullptr));
    std::free(xcb_get_property_reply(c, database, nullptr));
    xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(c, atom, nullptr);
    std::free(xcb_randr_get_monitors_reply(c, monitors, nullptr));
    if (!r || !a) return -1;
    const xcb_atom_t edid = a->atom;
    std::free(a);
    const int n = xcb_randr_get_screen_resources_current_outputs_length(r);
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(r);
    std::vector<xcb_randr_get_output_info_cookie_t> infos;
    for (int i = 0; i < n; ++i) infos.push_back(xcb_randr_get_output_info(c, outputs[i], r->config_timestamp));
    std::vector<xcb_randr_output_t> lit;
    std::vector<xcb_randr_crtc_t> crtcs;
    for (int i = 0; i < n; ++i) {
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(c, infos[i], nullptr);
        if (info && info->connection != XCB_RANDR_CONNECTION_DISCONNECTED && info->crtc) {
            lit.push_back(outputs[i]);
            crtcs.push_back(info->crtc);
        }
        std::free(info);
    }
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> edidCookies;
    for (std::size_t i = 0; i < lit.size(); ++i) {
        crtcCookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], r->config_timestamp));
        edidCookies.push_back(xcb_randr_get_output_property(c, lit[i], edid, XCB_ATOM_ANY, 0, 8192, 0, 0));
    }
    int screens = 0;
    for (std::size_t i = 0; i < lit.size(); ++i) {
        xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(c, crtcCookies[i], nullptr);
        std::free(xcb_randr_get_output_property_reply(c, edidCookies[i], nullptr));
        screens += crtc && crtc->mode ? 1 : 0;
        std::free(crtc);
    }
    std::free(r);
    return screens;
}

void report(std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    std::printf("%.1f %.1f\n", us.front(), us[us.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 40;
    if (mode == "once" || mode == "twice") {
        const int first = OvFindScreens();
        const int second = mode == "twice" ? OvFindScreens() : first;
        OvReleaseScreens();
        std::printf("%d %d\n", first, second);
        return first > 0 && first == second ? 0 : 1;
    }
    std::vector<double> us;
    if (mode == "library") {
        if (OvFindScreens() <= 0) return 1;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            OvFindScreens();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::fprintf(stderr, "%d screens\n", OvGetScreenCount());
        OvReleaseScreens();
    } else if (mode == "floor") {
        int screen = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c)) return 1;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        std::free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        int screens = floorRound(c, root);
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            screens = floorRound(c, root);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::fprintf(stderr, "%d screens\n", screens);
        xcb_disconnect(c);
    } else {
        std::fprintf(stderr, "usage: %s library|floor ROUNDS | once | twice\n", argv[0]);
        return 2;
    }
    report(us);
    return 0;
}
