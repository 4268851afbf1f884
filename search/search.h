// Search through the open document: the query is converted to KS C 5601 and compared,
// unit by unit with folding (search_query.h), with the text the page loop reads, in
// any encoding. The text is read in large blocks of fixed size with the source offset
// of every byte, so memory does not grow with the document.
#pragma once

#include <cstdint>

#include "search/search_query.h"

inline constexpr int32_t kSearchNotFound = -1;
inline constexpr int32_t kSearchStopped = -2;

// Asked after every block with the source bytes looked at so far and in all; false
// stops the search.
using SearchWatch = bool (*)(int64_t done, int64_t total);

// Takes the UTF-8 query for the searches that follow; false when it is empty, too
// long or no UTF-8 (the last query then stays).
bool search_set_query(const char* utf8);
bool search_has_query();
const Query* search_query();

// The source offset where the first match begins at or after from (a character
// start), of a document of size bytes; kSearchNotFound, or kSearchStopped when watch
// said so.
int32_t search_forward(int32_t from, int32_t size, SearchWatch watch);
// Where the last match begins that begins before `before`.
int32_t search_backward(int32_t before, int32_t size, SearchWatch watch);
// The source offset just after the match the last search found.
int32_t search_match_end();
// Where the paragraph that holds that match begins, as document_paragraph_start tells,
// when the search read it: just after the last CR or LF that ends a line among the
// reach source bytes before the match; else -1.
int32_t search_match_paragraph(int32_t reach);

// The matches of the query in KS C 5601 text [text, end) paired from its start: calls
// mark(offset, length) for each, in order. For drawing a page's matches.
template <typename Mark>
void search_mark_matches(const uint8_t* text, const uint8_t* end, Mark&& mark);

// Copies up to kSearchMarkText bytes of text into a padded buffer for the scan.
inline constexpr int32_t kSearchMarkText = 32 * 1024;
const uint8_t* search_padded_copy(const uint8_t* text, int32_t length);

template <typename Mark>
void search_mark_matches(const uint8_t* text, const uint8_t* end, Mark&& mark) {
  const Query* query = search_query();
  const auto length = static_cast<int32_t>(end - text);
  if (query == nullptr || length > kSearchMarkText) return;
  const uint8_t* padded = search_padded_copy(text, length);
  ScanCursor cursor{0};
  query_scan(query, padded, length, 0, length, &cursor, [&](int32_t s) {
    mark(s, query->length);
    return true;
  });
}
