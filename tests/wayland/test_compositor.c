/* A small Wayland compositor for the tests: outputs as the command line
 * describes them, xdg-output and the gamma control protocol, and nothing to
 * show. It prints "ready" when its socket is up, and takes commands on
 * standard input, one a line, each answered "ok" (or "error ..."):
 *
 *   add SPEC        a new output
 *   remove NAME     the output's global goes away
 *   hold NAME       another client holds the output's gamma control
 *   release NAME    no one does
 *   fail NAME       the control that holds the output's ramp fails (its
 *                   ramp is undone)
 *   quit
 *
 * SPEC is one argument of words, each optional (the defaults shown):
 *   name=DP-1 mode=1920x1080 refresh=60000 pos=0x0 logical=WxH
 *   transform=0 scale=1 gamma=0
 * where the logical size defaults to the mode over the scale, turned as the
 * output is.
 *
 * Options: --socket NAME (in $XDG_RUNTIME_DIR), --output SPEC (repeatable),
 * --output-version N (wl_output, 1 to 4; default 4), --no-xdg-output,
 * --no-gamma-control, --ramp-dir DIR (each ramp received is written to
 * DIR/NAME.ramp as received, and "ramp NAME WORDS sealed|unsealed" printed),
 * --die-on REQUEST and --stall-on REQUEST (get_xdg_output, get_gamma_control,
 * set_gamma: the compositor ends, or stops answering, when it receives one).
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wayland-server.h>

#include "wlr-gamma-control-unstable-v1-server-protocol.h"
#include "xdg-output-unstable-v1-server-protocol.h"

/* Bounds both the table of outputs and the --output options main accepts. A removed output keeps
   its slot, so one run can add 16 outputs in total, not 16 at a time. */
#define MAX_OUTPUTS 16

/* The wl_output, xdg-output and gamma control resources of clients carry a pointer to this struct
   as their user data. They can outlive the global, so a slot has to stay as it is after a removal. */
struct output {
    int used;    /* the slot has been taken (slots are never reused) */
    int removed; /* its global has gone */
    char name[64];
    int mode_w, mode_h, refresh, x, y, logical_w, logical_h, transform, scale;
    unsigned gamma_size;
    struct wl_global* global;
    /* Set by get_gamma_control, and cleared when that resource is destroyed or the "fail" command
       ends it. A second control asked for in between is refused. */
    struct wl_resource* control_owner; /* the control that holds the ramp */
    /* Makes get_gamma_control refuse new controls, but leaves one that was granted earlier in
       place. */
    int held_elsewhere;
};

static struct output outputs[MAX_OUTPUTS];
static struct wl_display* display;
static int output_version = 4;
static const char* ramp_dir;
static const char* die_on = "";
static const char* stall_on = "";

/* The three handlers that call this do so before they create a resource or send an event, so the
   client gets no answer to its request. The line is flushed first because _exit does not flush
   stdio. */
static void request_seen(const char* request) {
    if (strcmp(die_on, request) == 0) {
        printf("dying on %s\n", request);
        fflush(stdout);
        _exit(3);
    }
    if (strcmp(stall_on, request) == 0) {
        printf("stalling on %s\n", request);
        fflush(stdout);
        /* The event loop does not run again, so commands on standard input go unanswered too,
           while the client's socket stays open. pause returns after a handled signal, hence the
           loop. */
        for (;;) pause();
    }
}

/* ---- wl_output ---------------------------------------------------------- */

static void output_release(struct wl_client* client, struct wl_resource* resource) {
    (void)client;
    wl_resource_destroy(resource);
}

static const struct wl_output_interface output_implementation = {output_release};

/* Runs each time a client binds the global. The output's whole state goes out at once, cut down to
   what the bound version knows: an event of a later version must not be sent to the client. */
static void bind_output(struct wl_client* client, void* data, uint32_t version, uint32_t id) {
    struct output* o = data;
    struct wl_resource* r = wl_resource_create(client, &wl_output_interface, (int)version, id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &output_implementation, o, NULL);
    /* The name goes out here as the model too, whatever the version, so a client could mistake the
       model for the output's name. */
    wl_output_send_geometry(r, o->x, o->y, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", o->name, o->transform);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, o->mode_w, o->mode_h, o->refresh);
    if (version >= 2) wl_output_send_scale(r, o->scale);
    if (version >= 4) {
        wl_output_send_name(r, o->name);
        wl_output_send_description(r, "test output");
    }
    /* Has to come last: it tells the client that the values before it belong together. Version 1
       has no such event. */
    if (version >= 2) wl_output_send_done(r);
}

/* ---- xdg-output ------------------------------------------------------------ */

static void destroy_resource(struct wl_client* client, struct wl_resource* resource) {
    (void)client;
    wl_resource_destroy(resource);
}

static const struct zxdg_output_v1_interface xdg_output_implementation = {destroy_resource};

/* The logical size need not be the mode over the integer scale, and that is how a spec describes a
   fractional one: mode=1920x1080 with logical=1280x720 is 1.5. */
static void get_xdg_output(struct wl_client* client, struct wl_resource* manager, uint32_t id,
                           struct wl_resource* output_resource) {
    request_seen("get_xdg_output");
    struct output* o = wl_resource_get_user_data(output_resource);
    int version = wl_resource_get_version(manager);
    struct wl_resource* r = wl_resource_create(client, &zxdg_output_v1_interface, version, id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &xdg_output_implementation, o, NULL);
    if (!o) return; /* an output whose global has gone */
    zxdg_output_v1_send_logical_position(r, o->x, o->y);
    zxdg_output_v1_send_logical_size(r, o->logical_w, o->logical_h);
    if (version >= 2) {
        zxdg_output_v1_send_name(r, o->name);
        zxdg_output_v1_send_description(r, "test output");
    }
    /* From version 3 on xdg-output's own done is deprecated and the wl_output's done closes the
       update. That event needs wl_output version 2, so an older wl_output still gets xdg-output's. */
    if (version >= 3 && wl_resource_get_version(output_resource) >= 2) wl_output_send_done(output_resource);
    else zxdg_output_v1_send_done(r);
}

static const struct zxdg_output_manager_v1_interface xdg_manager_implementation = {destroy_resource, get_xdg_output};

static void bind_xdg_manager(struct wl_client* client, void* data, uint32_t version, uint32_t id) {
    (void)data;
    struct wl_resource* r = wl_resource_create(client, &zxdg_output_manager_v1_interface, (int)version, id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &xdg_manager_implementation, NULL, NULL);
}

/* ---- gamma control ------------------------------------------------------------ */

static struct output* output_of_control(struct wl_resource* control) { return wl_resource_get_user_data(control); }

/* libwayland runs this when the resource is destroyed, be it by the client's request or by its
   disconnection. Refused and failed controls carry null user data, so "restored" is printed just
   for the control that holds the ramp. */
static void control_gone(struct wl_resource* control) {
    struct output* o = output_of_control(control);
    if (o && o->control_owner == control) {
        o->control_owner = NULL;
        printf("restored %s\n", o->name);
        fflush(stdout);
    }
}

/* The descriptor belongs to this handler, so it is closed before each return. */
static void set_gamma(struct wl_client* client, struct wl_resource* control, int32_t fd) {
    (void)client;
    request_seen("set_gamma");
    struct output* o = output_of_control(control);
    /* A client may send a ramp before it has read "failed", so a control that does not hold the
       output is ignored rather than answered with an error. */
    if (!o || o->control_owner != control) {
        close(fd);
        return;
    }
    /* The result is -1 for a file that does not support seals, which counts as unsealed. "sealed"
       needs all three seals. */
    int seals = fcntl(fd, F_GET_SEALS);
    int sealed = seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE)) ==
                                   (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    /* Three channels of 16-bit words: 256 entries make 1536 bytes. The cast comes first, so with a
       64-bit size_t even the size 4294967295 does not wrap. */
    size_t expected = (size_t)o->gamma_size * 3 * sizeof(uint16_t);
    struct stat st;
    if (fstat(fd, &st) != 0 || (size_t)st.st_size != expected) {
        close(fd);
        wl_resource_post_error(control, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA, "the ramp has %lld bytes, not %zu",
                               (long long)st.st_size, expected);
        return;
    }
    unsigned char* words = malloc(expected);
    size_t got = 0;
    /* pread takes its own offset, so it does not matter where the client left the file's position.
       A short read goes on from got; an error or an early end leaves got below expected, and then
       no file is written. */
    while (words && got < expected) {
        ssize_t n = pread(fd, words + got, expected - got, (off_t)got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    /* Each ramp replaces the one before. The file is closed before the line below is printed, so a
       reader that waits for the line finds it complete. */
    if (ramp_dir && words && got == expected) {
        char path[512];
        snprintf(path, sizeof path, "%s/%s.ramp", ramp_dir, o->name);
        FILE* f = fopen(path, "wb");
        if (f) {
            fwrite(words, 1, expected, f);
            fclose(f);
        }
    }
    free(words);
    printf("ramp %s %zu %s\n", o->name, got / 2, sealed ? "sealed" : "unsealed");
    fflush(stdout);
}

static const struct zwlr_gamma_control_v1_interface control_implementation = {set_gamma, destroy_resource};

static void get_gamma_control(struct wl_client* client, struct wl_resource* manager, uint32_t id,
                              struct wl_resource* output_resource) {
    request_seen("get_gamma_control");
    struct output* o = wl_resource_get_user_data(output_resource);
    struct wl_resource* r =
        wl_resource_create(client, &zwlr_gamma_control_v1_interface, wl_resource_get_version(manager), id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    /* A refused control is still a live object, since the client has already given it an id and
       can destroy it. Null user data makes set_gamma and control_gone pass over it. */
    int refused = !o || o->gamma_size == 0 || o->control_owner || o->held_elsewhere;
    wl_resource_set_implementation(r, &control_implementation, refused ? NULL : o, control_gone);
    if (refused) {
        zwlr_gamma_control_v1_send_failed(r);
        return;
    }
    o->control_owner = r;
    zwlr_gamma_control_v1_send_gamma_size(r, o->gamma_size);
}

/* The handlers stand in the order of the protocol's requests: here the getter comes first and
   destroy second, the other way round than in the xdg-output manager. */
static const struct zwlr_gamma_control_manager_v1_interface gamma_manager_implementation = {get_gamma_control,
                                                                                            destroy_resource};

static void bind_gamma_manager(struct wl_client* client, void* data, uint32_t version, uint32_t id) {
    (void)data;
    struct wl_resource* r = wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface, (int)version, id);
    if (!r) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(r, &gamma_manager_implementation, NULL, NULL);
}

/* ---- outputs and commands ---------------------------------------------------------- */

static struct output* find_output(const char* name) {
    /* Removed outputs are skipped, so a new output may take the name of a removed one. When two
       present outputs share a name, the lower slot is found. */
    for (int i = 0; i < MAX_OUTPUTS; ++i)
        if (outputs[i].used && !outputs[i].removed && strcmp(outputs[i].name, name) == 0) return &outputs[i];
    return NULL;
}

/* The slot is not marked used until the global exists. After a bad word or a failed global it is
   therefore still free, and the next call clears what was left in it. */
static int add_output(const char* spec) {
    struct output* o = NULL;
    for (int i = 0; i < MAX_OUTPUTS && !o; ++i)
        if (!outputs[i].used) o = &outputs[i];
    if (!o) return -1;
    memset(o, 0, sizeof *o);
    strcpy(o->name, "DP-1");
    o->mode_w = 1920, o->mode_h = 1080, o->refresh = 60000, o->scale = 1;
    o->logical_w = -1, o->logical_h = -1;
    char* copy = strdup(spec);
    for (char* word = strtok(copy, " "); word; word = strtok(NULL, " ")) {
        /* A format stores nothing when its prefix does not match, so the words can come in any
           order. The count must be full: "mode=1920" gives 1 of 2 and ends up as an unknown word. */
        if (sscanf(word, "name=%63s", o->name) == 1) continue;
        if (sscanf(word, "mode=%dx%d", &o->mode_w, &o->mode_h) == 2) continue;
        if (sscanf(word, "refresh=%d", &o->refresh) == 1) continue;
        if (sscanf(word, "pos=%dx%d", &o->x, &o->y) == 2) continue;
        if (sscanf(word, "logical=%dx%d", &o->logical_w, &o->logical_h) == 2) continue;
        if (sscanf(word, "transform=%d", &o->transform) == 1) continue;
        if (sscanf(word, "scale=%d", &o->scale) == 1) continue;
        if (sscanf(word, "gamma=%u", &o->gamma_size) == 1) continue;
        fprintf(stderr, "test compositor: unknown output word %s\n", word);
        free(copy);
        return -1;
    }
    free(copy);
    if (o->logical_w < 0) { /* the mode over the scale, turned as the output is */
        /* The odd transforms are the quarter turns, flipped or not. With transform=7, 7 & 1 is 1,
           and a 1920x1080 mode at scale 1 becomes 1080x1920. */
        int turned = o->transform & 1;
        o->logical_w = (turned ? o->mode_h : o->mode_w) / o->scale;
        o->logical_h = (turned ? o->mode_w : o->mode_h) / o->scale;
    }
    o->global = wl_global_create(display, &wl_output_interface, output_version, o, bind_output);
    if (!o->global) return -1;
    o->used = 1;
    return 0;
}

static void remove_output(struct output* o) {
    wl_global_destroy(o->global);
    o->global = NULL;
    o->removed = 1;
}

static int command(char* line) {
    char* arg = strchr(line, ' ');
    /* The line is cut in place, so what read_commands prints after "error" is the command's word
       without its argument. */
    if (arg) *arg++ = '\0';
    if (strcmp(line, "add") == 0 && arg) return add_output(arg);
    if (strcmp(line, "quit") == 0) {
        wl_display_terminate(display);
        return 0;
    }
    struct output* o = arg ? find_output(arg) : NULL;
    if (!o) return -1;
    if (strcmp(line, "remove") == 0) remove_output(o);
    else if (strcmp(line, "hold") == 0) o->held_elsewhere = 1;
    else if (strcmp(line, "release") == 0) o->held_elsewhere = 0;
    else if (strcmp(line, "fail") == 0 && o->control_owner) {
        /* Without user data the failed control is ignored by set_gamma and prints no "restored"
           when it is destroyed. Clearing the owner lets the next get_gamma_control succeed. */
        zwlr_gamma_control_v1_send_failed(o->control_owner);
        wl_resource_set_user_data(o->control_owner, NULL);
        o->control_owner = NULL;
    }
    else return -1;
    return 0;
}

/* Kept between calls, because a read can end in the middle of a line. */
static char input[4096];
static size_t input_length;

static int read_commands(int fd, uint32_t mask, void* data) {
    (void)mask, (void)data;
    /* The reset at the end of this function keeps the count here at 1 or more. With a count of 0,
       read would return 0, which is taken for the end of the input. */
    ssize_t n = read(fd, input + input_length, sizeof input - 1 - input_length);
    if (n <= 0) {
        wl_display_terminate(display); /* the test has gone */
        return 0;
    }
    input_length += (size_t)n;
    char* newline;
    while ((newline = memchr(input, '\n', input_length))) {
        *newline = '\0';
        int ok = command(input) == 0;
        printf(ok ? "ok\n" : "error %s\n", input);
        fflush(stdout);
        /* With "hold DP-1\nquit\n" in the buffer, 15 bytes, the first round uses 10 and moves the
           5 of "quit\n" to the front for the next. */
        size_t used = (size_t)(newline - input) + 1;
        memmove(input, newline + 1, input_length - used);
        input_length -= used;
    }
    /* A line that fills the buffer without a newline is dropped unanswered. */
    if (input_length == sizeof input - 1) input_length = 0;
    return 0;
}

/* Ends with 2 for bad arguments or an output that cannot be added, with 1 when the display, the
   socket or a manager's global cannot be had. "ready" comes after all of these, so a client that
   waits for it finds the globals in place. */
int main(int argc, char** argv) {
    const char* socket_name = NULL;
    int xdg = 1, gamma = 1;
    const char* specs[MAX_OUTPUTS];
    int spec_count = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        /* An option whose value is missing falls through to the unknown argument, as does an
           --output past the sixteenth. */
        if (strcmp(a, "--socket") == 0 && value) socket_name = value, ++i;
        else if (strcmp(a, "--output") == 0 && value && spec_count < MAX_OUTPUTS) specs[spec_count++] = value, ++i;
        else if (strcmp(a, "--output-version") == 0 && value) output_version = atoi(value), ++i;
        else if (strcmp(a, "--ramp-dir") == 0 && value) ramp_dir = value, ++i;
        else if (strcmp(a, "--die-on") == 0 && value) die_on = value, ++i;
        else if (strcmp(a, "--stall-on") == 0 && value) stall_on = value, ++i;
        else if (strcmp(a, "--no-xdg-output") == 0) xdg = 0;
        else if (strcmp(a, "--no-gamma-control") == 0) gamma = 0;
        else {
            fprintf(stderr, "test compositor: unknown argument %s\n", a);
            return 2;
        }
    }
    if (!socket_name || output_version < 1 || output_version > 4) {
        fprintf(stderr, "test compositor: --socket NAME is needed, --output-version is 1 to 4\n");
        return 2;
    }
    /* Writing to a pipe whose reader has gone would otherwise end the process. */
    signal(SIGPIPE, SIG_IGN);
    display = wl_display_create();
    if (!display || wl_display_add_socket(display, socket_name) != 0) {
        fprintf(stderr, "test compositor: cannot listen at %s\n", socket_name);
        return 1;
    }
    /* Clients are told of globals in the order of their creation, so the outputs come in the order
       of the command line and before the two managers. */
    for (int i = 0; i < spec_count; ++i)
        if (add_output(specs[i]) != 0) return 2;
    if (xdg && !wl_global_create(display, &zxdg_output_manager_v1_interface, 3, NULL, bind_xdg_manager)) return 1;
    if (gamma && !wl_global_create(display, &zwlr_gamma_control_manager_v1_interface, 1, NULL, bind_gamma_manager))
        return 1;
    struct wl_event_source* commands =
        wl_event_loop_add_fd(wl_display_get_event_loop(display), 0, WL_EVENT_READABLE, read_commands, NULL);
    printf("ready\n");
    /* A pipe is fully buffered: without the flush the reader would wait for a line that has not
       left the process. */
    fflush(stdout);
    wl_display_run(display);
    /* The source belongs to the display's event loop, so it goes before the display is destroyed. */
    wl_event_source_remove(commands);
    wl_display_destroy(display);
    return 0;
}
