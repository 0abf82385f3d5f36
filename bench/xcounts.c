/* What a timed build sends to the X server, counted where every request and every wait for an
 * answer passes: libxcb, under Xlib and under the program alike. Linked into the timed builds
 * only, whose marks (platform/classes/phaseclock.h, bench/floor.c) ask for the counts so far.
 *
 * A request is counted as it is written. A wait for an answer is a round trip when the request
 * waited for went out after the last round trip's: waiting for the second of two requests sent
 * together costs no second trip. The calls below stand in for libxcb's own, which they call
 * through the dynamic linker's next definition. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

static uint64_t sent;      /* requests written, which is the last one's sequence number */
static uint64_t answered;  /* requests known to have reached the server and come back */
static long long trips;

void gv_phase_counts(long long* requests, long long* roundTrips) {
  *requests = (long long)sent;
  *roundTrips = trips;
}

static void waited_for(uint64_t request) {
  if (request > answered) {
    ++trips;
    answered = sent;
  }
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int xcb_writev(xcb_connection_t* c, struct iovec* vector, int count, uint64_t requests) {
  static __typeof__(&xcb_writev) next;
  if (!next) next = NEXT(xcb_writev);
  sent += requests;
  return next(c, vector, count, requests);
}

unsigned int xcb_send_request(xcb_connection_t* c, int flags, struct iovec* vector,
                              const xcb_protocol_request_t* request) {
  static __typeof__(&xcb_send_request) next;
  if (!next) next = NEXT(xcb_send_request);
  const unsigned int n = next(c, flags, vector, request);
  if (n) sent = (sent & ~(uint64_t)0xffffffff) | n;
  return n;
}

uint64_t xcb_send_request64(xcb_connection_t* c, int flags, struct iovec* vector,
                            const xcb_protocol_request_t* request) {
  static __typeof__(&xcb_send_request64) next;
  if (!next) next = NEXT(xcb_send_request64);
  const uint64_t n = next(c, flags, vector, request);
  if (n) sent = n;
  return n;
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
  static __typeof__(&xcb_wait_for_reply) next;
  if (!next) next = NEXT(xcb_wait_for_reply);
  waited_for((sent & ~(uint64_t)0xffffffff) | request);
  return next(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
  static __typeof__(&xcb_wait_for_reply64) next;
  if (!next) next = NEXT(xcb_wait_for_reply64);
  waited_for(request);
  return next(c, request, e);
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  static __typeof__(&xcb_request_check) next;
  if (!next) next = NEXT(xcb_request_check);
  waited_for((sent & ~(uint64_t)0xffffffff) | cookie.sequence);
  return next(c, cookie);
}
