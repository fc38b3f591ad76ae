// Closes a program's main window as a window manager does: the X client
// message WM_DELETE_WINDOW sent to the largest viewable window whose
// _NET_WM_PID is the process given (window-manager frames are searched
// through). Prints the window's id; exits 0 when the X server has taken
// the message, 1 when no such window exists, 2 without a display, 3 when
// the server refused it.
//
// The sending is confirmed before the connection ends: an X server that
// sees a client hang up closes it at once, and a busy one then drops the
// requests it had not read yet (a send followed by a disconnect lost about
// a third of its messages on a saturated machine, so the program never got
// the close it was said to have been sent).
// Usage: zuq_wm_close PID
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool HasPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom, uint32_t pid)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool match = reply && xcb_get_property_value_length(reply) == 4 &&
                       *static_cast<uint32_t*>(xcb_get_property_value(reply)) == pid;
    std::free(reply);
    return match;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(connection, "WM_DELETE_WINDOW");
    // Breadth first over the tree (two levels hold the client windows: the
    // root's children, or a frame's).
    std::vector<xcb_window_t> queue{root};
    xcb_window_t best = XCB_WINDOW_NONE;
    uint32_t bestArea = 0;
    for (size_t next = 0; next < queue.size() && next < 100000; ++next) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, queue[next]), nullptr);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t child = children[i];
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            if (HasPid(connection, child, pidAtom, pid)) {
                xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
                const uint32_t area = geometry ? uint32_t(geometry->width) * geometry->height : 0;
                std::free(geometry);
                if (area > bestArea) {
                    best = child;
                    bestArea = area;
                }
            } else if (next == 0) {
                queue.push_back(child); // a frame: its client is inside
            }
        }
        std::free(tree);
    }
    if (best == XCB_WINDOW_NONE) {
        xcb_disconnect(connection);
        return 1;
    }
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof(message));
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = best;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection, 0, best, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    if (xcb_generic_error_t* error = xcb_request_check(connection, sent)) {
        std::fprintf(stderr, "zuq_wm_close: the X server refused the message (error %d)\n", error->error_code);
        std::free(error);
        xcb_disconnect(connection);
        return 3;
    }
    std::printf("0x%x\n", best);
    xcb_disconnect(connection);
    return 0;
}
