// The document as it arrives. A spooled document (standard input, a compressed file)
// grows while its first pages are shown: the page loop lets it grow through these, so
// that a page waits a little for its text, a forward key on the last page known waits
// a little for more, and End waits for the whole with its progress shown.
#pragma once

#include <cstdint>

#include "app/view.h"

struct DosFile;

// The size at start-up: a plain file is measured at its end; a spool is given a little
// time for its first 64 KiB, which decide its encoding.
int64_t document_opening_size(DosFile* document);

// A place kept for a compressed document may lie past the text that has come by the
// start: waits for it (a quit cuts the wait short); a document that ends before it opens
// at its start.
void reach_kept_position(int32_t* position);
// Before a page at place is shown: waits a little for its text, then takes the length
// known into viewer.file_size and the document.
void follow_document(TextPlace place);
// A forward key on the last page shown: whether text follows it, now or after a little
// wait for more.
bool text_follows(const ShownPage& page);
// Before a key is waited for: while the document still arrives, its size on the status
// line grows until a key comes; false when that key was Esc (or a quit). A key
// script's keys are all typed ahead: they are read at once.
bool watch_arrival();
// End: waits until the whole document is there, its progress on the status line; false
// when Esc or a quit cut the wait short.
bool whole_document_arrived();

// The status line of the page on screen, with the size read so far while the document
// is still arriving, or what cut it short.
void show_document_status(const char* encoding_label, int32_t percent);
// After the exit report: on standard error, why the document ended early, if it did.
void report_document_problem();
