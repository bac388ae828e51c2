// SPDX-License-Identifier: MIT
/*
 * libwexo: numbered command queues between the processes of the terminal.
 *
 * Queue numbers and the POSIX message queues behind them:
 *   0  "/VondPhoneCmdQ"  the main phone process
 *   4  "/DorixCmdQ"      the user-interface process (created by its command bridge)
 *   5  "/VondSnapshotQ"  the snapshot receiver
 *
 * A message is the text's bytes without the terminating NUL, at most WEXO_MAX_TEXT bytes.
 * The library never creates a queue: its receiver does. Every call returns at once;
 * none blocks, none raises a signal, and all may be called from any thread.
 */
#ifndef WEXO_WEXO_H
#define WEXO_WEXO_H

#ifdef __cplusplus
extern "C" {
#endif

#define WEXO_MAX_TEXT 64

/* Prepares queue `queue` for sending. 0 on success, -1 for a number without a queue. */
int wexo_cmd_init_queue(int queue);

/* Sends `text` to queue `queue`. 0 when the message was queued; -1 when it was dropped:
 * queue not initialised, no receiver (queue missing), queue full, text null or longer than
 * WEXO_MAX_TEXT bytes (never cut: a receiver must not act on half a command). */
int wexo_cmd_send(int queue, const char *text);

/* Releases queue `queue`; later sends to it are dropped until it is initialised again. */
int wexo_cmd_delete_queue(int queue);

/* The POSIX queue name of `queue`, or null. */
const char *wexo_queue_name(int queue);

#ifdef __cplusplus
}
#endif

#endif
