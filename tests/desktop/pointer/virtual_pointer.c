/* Moves a pointer of its own to a point of the output and clicks there, as a mouse would:
 *
 *   virtual_pointer X Y WIDTH HEIGHT [right|move|plug]
 *
 * with the left button, or the right one when asked; `move` moves it there alone, in one jump.
 * `plug` moves it there and keeps it plugged in until the program is ended, as a user's mouse
 * is: the seat has a pointer only while a device is, and a client's pointer leaves its surface
 * whenever the last device goes.
 * The compositor (sway, or another that offers virtual pointers) must be named by
 * WAYLAND_DISPLAY. Ends with 0 once the compositor has taken every event. */
#define _POSIX_C_SOURCE 200809L

#include "wayland-wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { buttonLeft = 0x110, buttonRight = 0x111, released = 0, pressed = 1 };

struct globals {
    struct wl_seat* seat;
    struct zwlr_virtual_pointer_manager_v1* manager;
};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    struct globals* found = data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !found->seat)
        found->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        found->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void globalRemoved(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static uint32_t now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Each event in a frame of its own, and seen by the compositor before the next: a press in
 * the same frame as the motion could reach the surface the pointer was over before. */
static void send(struct wl_display* display, struct zwlr_virtual_pointer_v1* pointer) {
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    nanosleep(&(struct timespec){0, 50 * 1000 * 1000}, NULL);
}

int main(int argc, char** argv) {
    const char* how = argc == 6 ? argv[5] : "";
    if (argc < 5 || argc > 6 ||
        (argc == 6 && strcmp(how, "right") != 0 && strcmp(how, "move") != 0 &&
         strcmp(how, "plug") != 0)) {
        fputs("usage: virtual_pointer X Y WIDTH HEIGHT [right|move|plug]\n", stderr);
        return 2;
    }
    const uint32_t button = strcmp(how, "right") == 0 ? buttonRight : buttonLeft;
    const int click = argc == 5 || strcmp(how, "right") == 0;
    const uint32_t x = (uint32_t)atoi(argv[1]), y = (uint32_t)atoi(argv[2]);
    const uint32_t width = (uint32_t)atoi(argv[3]), height = (uint32_t)atoi(argv[4]);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fputs("virtual_pointer: no Wayland compositor answers\n", stderr);
        return 1;
    }
    struct globals found = {0};
    static const struct wl_registry_listener listener = {global, globalRemoved};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &found);
    wl_display_roundtrip(display);
    if (!found.manager) {
        fputs("virtual_pointer: the compositor offers no virtual pointers\n", stderr);
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(found.manager, found.seat);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
    send(display, pointer);
    if (click) {
        zwlr_virtual_pointer_v1_button(pointer, now(), button, pressed);
        send(display, pointer);
        zwlr_virtual_pointer_v1_button(pointer, now(), button, released);
        send(display, pointer);
    }
    if (strcmp(how, "plug") == 0) {
        while (wl_display_dispatch(display) != -1)
            ;
        return 0;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(found.manager);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
