/* The rare-glyph library's entry points, as the reader loads them at run time from libccg.so.
 *
 * Codes are character keys: the code point shifted left by 8, the low byte a variant number (0 for the plain
 * form). Font 0 is the library's default font; the reader passes 0 everywhere.
 *
 * Outline data: a sequence of contours, each an int32 point count n followed by n points of two int32 (x,
 * then y), ended by a count of 0. Coordinates lie in an em square of the requested size (the reader asks for
 * 256), y growing downwards. Each contour is an open polyline: a closed shape repeats its first point at the
 * end. The data belong to the library and stay valid until the next call on the same thread.
 *
 * Components: a character that the component table beside the library ("single.gvx") gives parts is a
 * composite component; every other character the library draws is basic.
 *
 * Raw component data (getrawdata): zero-terminated single-byte text. A basic component (isbasic non-zero) is
 * "$" followed by groups of 8 characters whose last four are one point in upper-case hexadecimal (2 digits x,
 * 2 digits y, 0..255). A composite component is groups of 16 characters, one per part in the table's order,
 * each the 8 upper-case hexadecimal digits of the part's code followed by 8 reserved "0" digits.
 *
 * Composition records (getdynamicglyph): 8 bytes each: bytes 0..3 the component's code, most significant byte
 * first; byte 4 x; byte 5 y; byte 6 width; byte 7 height of the box, in a 256 cell, that the component's
 * outline is scaled into. The list ends with 4 zero bytes and holds at most CCG_MAX_RECORDS records.
 */
#ifndef SORVANE_CCG_CCG_H
#define SORVANE_CCG_CCG_H

#include <stdint.h>

#define CCG_EXPORT __attribute__((visibility("default")))

/* Limits of the data formats: no outline holds more contours or points, no record list more records. */
#define CCG_MAX_CONTOURS 512
#define CCG_MAX_POINTS 8192
#define CCG_MAX_RECORDS 127

#ifdef __cplusplus
extern "C" {
#endif

/* The error code of the last failed call on this thread; 0 when it succeeded. */
CCG_EXPORT int32_t geterrorcode(void);
/* The family name of the index-th typeface that a font draws from; null past the last one. */
CCG_EXPORT const char* getfontname(int32_t font, int32_t index);
/* Replaces the outline of a code with outline data of `length` int32 values. */
CCG_EXPORT void setglyphchanges(int32_t font, int32_t code, const int32_t* outline, int32_t length);
/* The outline of a character in an em square of `size`; null when there is none. */
CCG_EXPORT const int32_t* getglyph(int32_t font, int32_t code, int32_t size, int32_t reserved1,
                                   int32_t reserved2);
/* The outline composed from a record list; null when nothing could be drawn. */
CCG_EXPORT const int32_t* getdynamicglyph(int32_t font, const uint8_t* records, int32_t size,
                                          int32_t reserved1, int32_t reserved2);
/* Walks the composite components: the first code, then the one after `code`; 0 at the end. */
CCG_EXPORT int32_t getfirstcomp(int32_t font);
CCG_EXPORT int32_t getnextcomp(int32_t font, int32_t code);
/* Walks the basic components the same way. */
CCG_EXPORT int32_t getfirstbasic(int32_t font);
CCG_EXPORT int32_t getnextbasic(int32_t font, int32_t code);
/* Non-zero when the component is basic (drawn from its own points), resp. composite. */
CCG_EXPORT int32_t isbasic(int32_t font, int32_t code);
CCG_EXPORT int32_t iscomp(int32_t font, int32_t code);
/* The number of glyphs a font holds. */
CCG_EXPORT int32_t getglyphcount(int32_t font);
/* Fills `buffer` (getmindatalen() bytes) with the zero-terminated raw data of a component; non-zero on
 * success. */
CCG_EXPORT int32_t getrawdata(int32_t font, int32_t code, char* buffer);
/* The size in bytes of the buffer that getrawdata needs. */
CCG_EXPORT int32_t getmindatalen(void);

#ifdef __cplusplus
}
#endif

#endif /* SORVANE_CCG_CCG_H */
