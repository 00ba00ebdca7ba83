/*
 * Simulated hidapi: a test-only shared library (libhidapi_sim.so) that exports
 * hidapi's functions over scriptable devices. A program that links it (before
 * anything that pulls in the real libhidapi-hidraw) puts these functions in
 * front of the real ones for every library it loads, libHidApi.so included.
 * Link with -Wl,--no-as-needed or call one of the functions below so the link
 * is kept. A program that does not link it (the application in end-to-end
 * tests) gets it with LD_PRELOAD=.../libhidapi_sim.so; under ASan also set
 * ASAN_OPTIONS=verify_asan_link_order=0.
 *
 * Devices are scripted with one-line commands. The same lines work through
 * hidsim_command() and in a script file named by the environment variable
 * HIDSIM_SCRIPT, which the simulator reads again whenever the file changes
 * (checked on every enumerate, open, read and write), so a test in another
 * process can steer a running program: rewrite the file (best by writing a
 * new file and renaming it over the old one). Devices the file declared and
 * no longer declares are removed, as if unplugged.
 *
 * Commands (words separated by blanks; a value may be double-quoted):
 *   add PATH [key=value...]   add a device, or declare the one with that path
 *                             afresh (defaults plus the keys given; its open
 *                             handles stay valid unless plugged=0)
 *   set PATH key=value...     change settings of an existing device
 *   unplug PATH               same as set PATH plugged=0
 *   replug PATH               same as set PATH plugged=1
 *   input PATH HEX [delay_ms=N]
 *                             queue an input report, byte 0 its report id
 *                             (00 on a device that numbers no reports); it is
 *                             delivered as hidraw does: without the id byte on
 *                             such a device, each report at its own size (a
 *                             read with a shorter buffer gets it cut). Queued
 *                             reports go with an unplug. Meant for
 *                             hidsim_command: a script file's input lines are
 *                             queued again each time the file is read.
 *   remove PATH               forget the device (open handles fail)
 *   clear                     forget every device added by hidsim_command
 *                             (and go back to "overlaps abort")
 *   overlaps abort|count      what an overlap of two calls does (see below)
 *   # ...                     comment
 *
 * Keys and their defaults (a Condor microphone array):
 *   vid=1de7 pid=0053         ids, hexadecimal
 *   interface=4               USB interface number
 *   product="Condor"          product string (UTF-8); noproduct=1 gives none
 *   usage_page=ff00 usage=1   enumeration usage page and usage, hexadecimal
 *   input=9 output=9          report lengths in bytes, report-id byte included;
 *                             the device's report descriptor is built from them
 *   reports=in08:2,out20:2,feat30:3
 *                             numbered reports instead (type in/out/feat, id in
 *                             hex, bytes with the id byte); the built
 *                             descriptor declares each with vendor data bytes
 *   descriptor=HEX            a report descriptor of its own instead
 *   sector=3                  the byte the array puts after the echo
 *   echo_at=1                 where the echo starts in the reply
 *   reply_len=0               bytes in a reply; 0 means input-1 (hidraw drops
 *                             report id 0), at least echo_at+7
 *   reply=HEX                 answer every request with these bytes instead
 *   flag=0                    byte after the echo of the F0 0D request
 *   delay_ms=0                how long the reply takes to arrive
 *   open=ok|fail              hid_open_path fails while the device is listed
 *   writes=ok|fail|eio        hid_write fails with -1 and errno ETIMEDOUT
 *                             (fail: the attached array does not take the
 *                             report) or EIO
 *   refuse_ids=09,0a          hid_write fails with -1 and errno EPIPE for
 *                             reports whose byte 0 is one of these ids (hex;
 *                             empty: none), as a device that stalls them
 *   reads=ok|fail|silent      hid_read_timeout fails with -1, or no reply comes
 *   plugged=1|0               0: gone from the enumeration, opens fail, open
 *                             handles fail every call (hid_write with errno
 *                             ENODEV, as hidraw does); 1 again: back on the
 *                             same path, new opens work and the old handles
 *                             stay dead
 *   feature=HEX               bytes returned after the report id by
 *                             hid_get_feature_report (none: it fails)
 *   feature_ID=HEX            the same for report id ID (hex) alone; asked
 *                             for an id with neither, the request fails
 *
 * A request is a write whose bytes 1..8 are F0 0F 00 05 00 02 00 00 (answered
 * with echo 0F 00 05 00 02 00 and the sector) or F0 0D 00 05 02 00 00 00
 * (echo 0D 00 05 02 00 00 and the flag). Other writes get no reply.
 *
 * Thread safety as in Debian's hidapi (hidraw): hid_init, hid_exit,
 * hid_enumerate, hid_open_path (and so hid_open), hid_close and
 * hid_error(NULL) replace one process-wide error text without a lock, so no
 * two of them may run at once. Each of them here stays open 2 ms; one that
 * starts while another runs is an overlap: reported on stderr and, by
 * default, the process aborts ("overlaps count" only counts it). Calls on
 * different open devices may run at once.
 */
#ifndef HIDAPI_SIM_H
#define HIDAPI_SIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs one command line; 0 on success, -1 when it is not understood. */
int hidsim_command(const char *line);

/* Forgets every device added by hidsim_command (handles to them fail). */
void hidsim_reset(void);

/* Counters: for a device PATH "opens", "open_handles", "writes" (tried),
 * "received" (writes the device took), "reads", "requests", "feature_reads";
 * with PATH null "enumerations" and "overlaps". -1 for an unknown device. */
long hidsim_counter(const char *path, const char *name);

/* Copies the last buffer written to PATH (as hid_write got it); returns its
 * length, or 0 when nothing was written. */
size_t hidsim_last_write(const char *path, unsigned char *buf, size_t cap);

/* Copies write number INDEX (0 first, counting the writes the device took,
 * in order; the last 4096 are kept) as hid_write got it; returns its length,
 * or 0 when there is no such write. */
size_t hidsim_write_at(const char *path, long index, unsigned char *buf, size_t cap);

#ifdef __cplusplus
}
#endif

#endif
