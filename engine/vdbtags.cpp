// The accessors of a book's markup index: tag references and positions, occurrence texts and captions,
// attribute look-ups both ways, links, the contents tree, heading templates, portable addresses and
// resources.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "engine/basetype.h"
#include "engine/codeconv.h"
#include "engine/crc32.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/platform.h"
#include "engine/textcodec.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr std::uint32_t kTagIndexMask = 0xFF000000u;
constexpr std::int32_t kOccurrenceMask = 0x00FFFFFF;
// A contents-tree caption names tags that name tags; a book whose names go round in a circle stops here.
constexpr int kMaxCaptionDepth = 32;

std::int32_t occurrenceOf(std::int32_t ref) {
  return ref & kOccurrenceMask;
}

std::int32_t tagIndexOf(std::int32_t ref) {
  return std::int32_t(std::uint32_t(ref) >> 24);
}

// The number of items whose value is at most v, which is also the index of the last of them.
std::int32_t countAtOrBelow(TPackedList& list, std::int64_t v) {
  if (v < 0) return 0;
  if (v >= std::numeric_limits<std::int32_t>::max()) return list.count();
  list.seekafter(std::int32_t(v));
  return list.eof() ? list.count() : list.currentindex() - 1;
}

// The whole text as a decimal integer with an optional sign; false when it is not one or does not fit.
bool parseNumber(std::u16string_view text, std::int32_t& out) {
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return false;
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return false;
  out = std::int32_t(value);
  return true;
}

// The number of the voff's line counted from the line of an occurrence's start, that line being 1.
std::u16string linesFrom(TSrcUnpacker& text, std::int32_t voff, std::int32_t occurrenceStart) {
  return IntToStr(std::int64_t(text.linebyvoff(voff)) - text.linebyvoff(occurrenceStart) + 1);
}

// The line of the position just before a voff: a page's line addresses count from it.
std::int32_t lineBefore(TSrcUnpacker& text, std::int32_t voff) {
  return text.linebyvoff(clampToInt32(std::int64_t(voff) - 1));
}

// The tag of a table named tag + "." + attribute; empty when the name is not of that form.
std::u16string_view tagOfTable(std::u16string_view tableName, std::u16string_view attribute) {
  if (tableName.size() <= attribute.size() + 1 || !tableName.ends_with(attribute)) return {};
  const std::size_t dot = tableName.size() - attribute.size() - 1;
  return tableName[dot] == u'.' ? tableName.substr(0, dot) : std::u16string_view();
}

std::u16string tableName(std::u16string_view tag, std::u16string_view attribute) {
  std::u16string name(tag);
  name += u'.';
  name += attribute;
  return name;
}

// Of the tags that open an occurrence's text, the one that opens the occurrence: occurrences of one tag that
// share a start voff (`<PN id=a/><PN id=b/>`) stand there in their order, so the occurrence with `rank`
// earlier ones at its start is the tag named `name` after `rank` others. The name is matched as stored, else
// in either language; with no tag of the name, the first tag.
TTag ownTag(std::u16string_view text, std::u16string_view name, std::int32_t rank) {
  const std::u16string wanted = TagNameToEnglish(name);
  std::vector<TTag> exact, alike;
  std::optional<TTag> first;
  for (std::size_t lt = text.find(u'<'); lt != std::u16string_view::npos;) {
    const std::size_t gt = text.find(u'>', lt + 1);
    TTag tag = ParseTag(text.substr(lt + 1, gt == std::u16string_view::npos ? gt : gt - lt - 1));
    if (tag.kind != 1 && tag.name == name) exact.push_back(tag);
    if (tag.kind != 1 && TagNameToEnglish(tag.name) == wanted) alike.push_back(tag);
    if (!first) first = std::move(tag);
    // Only the run of tags at the start shares the occurrence's voff.
    if (gt == std::u16string_view::npos || gt + 1 >= text.size() || text[gt + 1] != u'<') break;
    lt = gt + 1;
  }
  const std::vector<TTag>& named = exact.empty() ? alike : exact;
  if (named.empty()) return first.value_or(TTag{});
  return named[std::min(std::size_t(rank), named.size() - 1)];
}

// How many occurrences before occurrence n of a start list start at the same voff.
std::int32_t earlierAtSameStart(TPackedList& starts, std::int32_t n) {
  const std::int32_t start = starts.valueat(n);
  if (start < 0) return 0;
  std::int32_t rank = 0;
  while (rank < n - 1 && starts.prev() == start) ++rank;
  return rank;
}

// Calls visit(i) for every item of the table that holds exactly value, from the first on.
template <class Visit>
void forEachEqual(const TAttrTable& table, std::u16string_view value, Visit visit) {
  const std::int32_t first = table.indexof(value);
  if (first < 0) return;
  for (std::int32_t i = first; i < table.count(); ++i) {
    if (table.valueequals(i, value))
      visit(i);
    else if (table.valueordered())
      return;  // equal values are neighbours
  }
}

// The names of the items of a directory (for "attributes" and "attributes.sorted").
template <class Visit>
void forEachTable(const TROMBlocks* directory, Visit visit) {
  if (!directory) return;
  for (std::int32_t i = 0; i < directory->count(); ++i) visit(directory->getname(i));
}

// A resource name turned into a relative path below a folder; empty when it is absolute (a leading "\" or
// "/", a drive "X:") or climbs out with "..".
std::filesystem::path relativeResourcePath(std::u16string_view name) {
  const std::u16string backslashed = slashtobackslash(name);
  if (backslashed.empty() || backslashed[0] == u'\\' || (backslashed.size() >= 2 && backslashed[1] == u':'))
    return {};
  std::filesystem::path path;
  std::size_t from = 0;
  while (from <= backslashed.size()) {
    std::size_t to = backslashed.find(u'\\', from);
    if (to == std::u16string::npos) to = backslashed.size();
    const std::u16string_view part = std::u16string_view(backslashed).substr(from, to - from);
    if (part == u"..") return {};
    if (!part.empty() && part != u".") path /= utf16ToUtf8(part);
    from = to + 1;
  }
  return path;
}

// The modification time of the regular file at the path; nothing for anything else. A file the reader
// extracted is looked at without following a link (TOpenLinks::Refuse): a link in its place is none.
std::optional<std::time_t> modificationTime(const std::filesystem::path& path, TOpenLinks links) {
  struct stat st {};
  const int got = links == TOpenLinks::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (got != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mtime;
}

// Never through a symbolic link: the file extracted, or a link put in its place, gets the time itself.
void setModificationTime(const std::filesystem::path& path, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Data, never a program, and private to this user; a link in the file's place keeps what it names as it is.
void makePrivateData(const std::filesystem::path& path) {
  ::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// ---- Tag references and positions ----

std::u16string TSorvaneDB::storedTagName(std::u16string_view name) const {
  if (name.empty()) return {};
  if (tags_.indexofname(name) >= 0) return std::u16string(name);
  for (std::u16string other : {TagNameToChinese(name), TagNameToEnglish(name)})
    if (other != name && tags_.indexofname(other) >= 0) return other;
  return {};
}

std::int32_t TSorvaneDB::tagindex(std::u16string_view name) const {
  const std::u16string stored = storedTagName(name);
  return stored.empty() ? -1 : tags_.indexofname(stored);
}

std::int32_t TSorvaneDB::maketagref(std::int32_t tagindex, std::int32_t n) {
  if (tagindex < 0 || tagindex > 255) return kNoRef;
  return std::int32_t((std::uint32_t(tagindex) << 24) | std::uint32_t(n & kOccurrenceMask));
}

std::int32_t TSorvaneDB::tagref(std::u16string_view name, std::int32_t n) const {
  return maketagref(tagindex(name), n);
}

TSorvaneDB::TTagRefParts TSorvaneDB::decodetagref(std::int32_t ref) const {
  if (ref == kNoRef) return {};
  return {tags_.getname(tagIndexOf(ref)), occurrenceOf(ref)};
}

std::int32_t TSorvaneDB::resolvetagref(std::int32_t ref, TPackedList* starts) const {
  if (ref == kNoRef) return 0;
  TPackedList* list = starts ? starts : reftaglist(ref);
  return list ? list->valueat(occurrenceOf(ref)) : -1;
}

std::unique_ptr<TPackedList> TSorvaneDB::tagpositions(std::u16string_view name) const {
  const Bytes image = tags_.getitembyname(name);
  if (image.data() == nullptr) return nullptr;
  return std::make_unique<TPackedList>(TPackedList::createonrom(image));
}

TPackedList* TSorvaneDB::gettaglist(std::u16string_view name) const {
  if (const auto it = tagLists_.find(name); it != tagLists_.end()) return it->second.get();
  std::unique_ptr<TPackedList> list = tagpositions(name);
  if (!list) return nullptr;
  return tagLists_.emplace(std::u16string(name), std::move(list)).first->second.get();
}

TPackedList* TSorvaneDB::reftaglist(std::int32_t ref) const {
  if (ref == kNoRef) return nullptr;
  const std::u16string name = decodetagref(ref).name;
  return name.empty() ? nullptr : gettaglist(name);
}

bool TSorvaneDB::tagrefat(std::int32_t voff, std::int32_t& ref) const {
  TPackedList* list = reftaglist(ref);
  if (!list) return false;
  ref = maketagref(tagIndexOf(ref), countAtOrBelow(*list, voff));
  return true;
}

std::int32_t TSorvaneDB::counttag(std::u16string_view name, std::int32_t from, std::int32_t to) const {
  TPackedList* list = gettaglist(storedTagName(name));
  if (!list) return 0;
  const std::int32_t first = countAtOrBelow(*list, std::int64_t(from) - 1) + 1;
  if (first > list->count() || list->valueat(first) > to) return 0;
  std::int32_t count = 1;
  for (std::int32_t i = first + 1; i <= list->count() && list->next() < to; ++i) ++count;
  return count;
}

// ---- Texts and captions ----

std::u16string TSorvaneDB::tagtext(std::u16string_view name, std::int32_t n, std::int32_t mode) const {
  if (n <= 0) return {};  // occurrence 0 has no text
  const std::u16string stored = storedTagName(name);
  if (stored.empty()) return {};
  TPackedList* starts = gettaglist(stored);
  TPackedList* ends = gettaglist(u"/" + stored);
  if (!starts || !ends) return {};
  std::int64_t s = starts->valueat(n);
  std::int64_t e = ends->valueat(n);
  if (s == -1 || e == -1) return {};
  if (s == 0) {
    s = 1;
    ++e;
  }
  if (s > e) return {};
  return text().getvofftext(std::int32_t(s), clampToInt32(e - s + 1), mode);
}

TAttrTable* TSorvaneDB::captiontable(std::u16string_view tag) const {
  if (const auto it = captionTables_.find(tag); it != captionTables_.end()) return it->second.get();
  const Bytes image = caches_.getitembyname(tag);
  if (image.data() == nullptr) return nullptr;
  return captionTables_.emplace(std::u16string(tag), std::make_unique<TAttrTable>(image)).first->second.get();
}

std::u16string TSorvaneDB::tagcaption(std::int32_t ref, std::int32_t mode, std::int32_t kind) const {
  const TTagRefParts parts = decodetagref(ref);
  if (parts.n == 0 || parts.name.empty()) return {};
  const TAttrTable* captions = kind != 1 ? captiontable(parts.name) : nullptr;
  if (captions && captions->count() > 0) {
    if (captions->count() < parts.n) return {};
    std::u16string caption = captions->value(parts.n - 1);
    if (caption.empty()) {
      caption = getattr(ref, u"id");
      upcasefirst(caption);
    }
    if (caption.empty()) caption = getattr(ref, u"n");
    return codeconv::convert(caption, mode);
  }
  std::u16string caption;
  if (kind != 1) {
    caption = getattr(ref, u"id");
    upcasefirst(caption);
  }
  if (kind == 0 && caption.empty()) caption = getattr(ref, u"n");
  if (caption.empty()) caption = tagtext(parts.name, parts.n, 0);
  return caption;
}

// An occurrence's text begins with every 0-cost tag that shares its start voff (a page mark before a
// heading, say), so the occurrence's own tag is picked out by its name and its rank among them.
TTag TSorvaneDB::gettag(std::int32_t ref) const {
  TPackedList* starts = reftaglist(ref);
  const std::int32_t n = occurrenceOf(ref);
  const std::int32_t rank = starts && n > 0 ? earlierAtSameStart(*starts, n) : 0;
  return ownTag(tagcaption(ref, 0, 1), decodetagref(ref).name, rank);
}

std::u16string TSorvaneDB::fieldtext(std::int32_t voff, std::u16string_view tagname,
                                     std::u16string_view attribute) const {
  std::int32_t ref = tagref(tagname, 0);
  if (!tagrefat(voff, ref) || occurrenceOf(ref) == 0) return {};
  return StripTags(attribute.empty() ? tagcaption(ref, 0, 0) : getattr(ref, attribute));
}

// ---- Attributes ----

namespace {

TAttrTable* cachedTable(std::map<std::u16string, std::unique_ptr<TAttrTable>, std::less<>>& cache,
                        const TROMBlocks* directory, std::u16string_view name) {
  if (const auto it = cache.find(name); it != cache.end()) return it->second.get();
  if (!directory) return nullptr;
  const Bytes image = directory->getitembyname(name);
  if (image.data() == nullptr) return nullptr;
  return cache.emplace(std::u16string(name), std::make_unique<TAttrTable>(image)).first->second.get();
}

}  // namespace

TAttrTable* TSorvaneDB::attrtable(std::u16string_view name) const {
  return cachedTable(attrTables_, attributes_.get(), name);
}

TAttrTable* TSorvaneDB::sortedattrtable(std::u16string_view name) const {
  return cachedTable(sortedAttrTables_, attributesSorted_.get(), name);
}

std::int32_t TSorvaneDB::itemref(const TAttrTable& table, std::int32_t tagindex, std::int32_t i) const {
  return table.keyed() ? std::int32_t(table.key(i)) : maketagref(tagindex, i);
}

Bytes TSorvaneDB::getattrptr(std::int32_t ref, std::u16string_view attribute) const {
  const TTagRefParts parts = decodetagref(ref);
  if (parts.n == 0 || parts.name.empty()) return {};
  const TAttrTable* table = attrtable(tableName(parts.name, attribute));
  if (!table) return {};
  // Only the occurrence's own item: an occurrence without the attribute has no value, never a neighbour's.
  const std::int32_t i = table->keyed() ? table->indexofkey(std::uint32_t(ref)) : parts.n;
  return i < 0 ? Bytes{} : table->item(i);
}

std::u16string TSorvaneDB::getattr(std::int32_t ref, std::u16string_view attribute) const {
  return readWideZ(getattrptr(ref, attribute));
}

std::int32_t TSorvaneDB::lastkeyedref(std::int32_t ref, std::u16string_view attribute) const {
  if (ref == kNoRef) return kNoRef;
  const std::uint32_t base = std::uint32_t(ref) & kTagIndexMask;
  const TTagRefParts parts = decodetagref(ref);
  const TAttrTable* table = parts.name.empty() ? nullptr : attrtable(tableName(parts.name, attribute));
  if (!table) return std::int32_t(base);
  if (table->keyed()) return std::int32_t(table->lastkeywithin(base, std::uint32_t(ref)).value_or(base));
  for (std::int32_t n = std::min(parts.n, table->count() - 1); n >= 1; --n)
    if (!table->valueequals(n, u"")) return maketagref(tagIndexOf(ref), n);
  return std::int32_t(base);
}

TSorvaneDB::TFoundAttr TSorvaneDB::lastattroccurrence(std::int32_t ref, std::u16string_view attribute,
                                                      std::int32_t from, std::int32_t to) const {
  if (ref == kNoRef || attribute.empty()) return {};
  TPackedList* list = reftaglist(ref);
  if (!list) return {};
  std::int32_t n = countAtOrBelow(*list, std::int64_t(from) - 1);
  std::int32_t start = list->valueat(n);
  for (; n >= 1 && start > to; --n) {
    const std::int32_t at = maketagref(tagIndexOf(ref), n);
    std::u16string value = getattr(at, attribute);
    if (!value.empty()) {
      if (attribute == u"id") upcasefirst(value);
      return {at, std::move(value)};
    }
    list->valueat(n);  // the attribute look-up may have moved the shared cursor
    start = list->prev();
  }
  return {};
}

std::u16string TSorvaneDB::lastattrbefore(std::int32_t ref, std::u16string_view attribute, std::int32_t from,
                                          std::int32_t to) const {
  return lastattroccurrence(ref, attribute, from, to).value;
}

std::int32_t TSorvaneDB::findtagbyattr(std::u16string_view tag, std::u16string_view attribute,
                                       std::int32_t after, std::u16string_view value) const {
  const std::u16string stored = storedTagName(tag);
  const TAttrTable* table = nullptr;
  for (const std::u16string& name : {std::u16string(tag), stored}) {
    if (!name.empty() && !table) table = attrtable(tableName(name, attribute));
  }
  if (!table) return kNoRef;
  const std::int32_t index = tagindex(tag);
  std::int32_t first = value.empty() ? 0 : table->indexof(value);
  if (first < 0) return kNoRef;
  if (!table->keyed()) first = std::max(first, 1);  // item 0 of a dense table is no occurrence

  const std::int64_t limit = after < 0 ? -std::int64_t(after) : 0;
  std::int32_t best = kNoRef;
  std::int64_t bestStart = -1;
  for (std::int32_t i = first; i < table->count(); ++i) {
    if (!value.empty() && !table->valueequals(i, value)) {
      if (table->valueordered()) break;
      continue;
    }
    const std::int32_t ref = itemref(*table, index, i);
    if (after == 0) return ref;
    const std::int64_t start = resolvetagref(ref);
    if (start < 0) continue;
    const bool better = after > 0 ? (start > after && (best == kNoRef || start < bestStart))
                                  : (start <= limit && start > bestStart);
    if (better) {
      best = ref;
      bestStart = start;
    }
  }
  return best;
}

std::int32_t TSorvaneDB::findbyattr(std::u16string_view attribute, std::u16string_view value,
                                    std::int32_t after) const {
  std::int32_t found = kNoRef;
  forEachTable(attributes_.get(), [&](const std::u16string& name) {
    const std::u16string_view tag = tagOfTable(name, attribute);
    if (found == kNoRef && !tag.empty()) found = findtagbyattr(tag, attribute, after, value);
  });
  return found;
}

std::int32_t TSorvaneDB::findid(std::u16string_view text) const {
  const std::int32_t ref = findbyattr(u"id", text, 0);
  const std::size_t underscore = text.find(u'_');
  if (ref != kNoRef || underscore == std::u16string_view::npos) return ref;
  return findbyattr(u"id", text.substr(0, underscore), 0);
}

TIntList TSorvaneDB::findrefsbyattr(std::u16string_view attribute, std::u16string_view value) const {
  TIntList refs;
  refs.setsorted(true);
  forEachTable(attributes_.get(), [&](const std::u16string& name) {
    const std::u16string_view tag = tagOfTable(name, attribute);
    const TAttrTable* table = tag.empty() ? nullptr : attrtable(name);
    if (!table) return;
    const std::int32_t index = tagindex(tag);
    forEachEqual(*table, value, [&](std::int32_t i) { refs.add(itemref(*table, index, i)); });
  });
  return refs;
}

TIntList TSorvaneDB::attrpositions(std::u16string_view attribute, std::u16string_view value,
                                   TPackedList& starts) const {
  TIntList found;
  forEachTable(attributes_.get(), [&](const std::u16string& name) {
    const std::u16string_view tag = tagOfTable(name, attribute);
    const TAttrTable* table = tag.empty() ? nullptr : attrtable(name);
    if (!table) return;
    const std::int32_t index = tagindex(tag);
    forEachEqual(*table, value, [&](std::int32_t i) {
      const std::int32_t ref = itemref(*table, index, i);
      const std::int32_t start = resolvetagref(ref);
      if (start >= 0) found.AddObject(ref, start);
    });
  });
  found.CustomSort([](const TIntList::Item& a, const TIntList::Item& b) { return a.Object < b.Object; });
  starts = TPackedList();
  for (std::int32_t i = 0; i < found.getcount(); ++i) starts.add(std::int32_t(found.getobject(i)));
  starts.freeze();
  return found;
}

std::int32_t TSorvaneDB::findcaption(std::u16string_view tag, std::u16string_view caption,
                                     std::int32_t after) const {
  const std::u16string stored = storedTagName(tag);
  const TAttrTable* captions = stored.empty() ? nullptr : captiontable(stored);
  if (!captions) return kNoRef;
  const std::int32_t index = tagindex(stored);
  std::int32_t best = kNoRef;
  std::int32_t bestStart = 0;
  // Captions are in occurrence order, so equal captions need not be neighbours: every item is examined.
  for (std::int32_t i = 0; i < captions->count(); ++i) {
    if (!captions->valueequals(i, caption)) continue;
    const std::int32_t ref = captions->keyed() ? std::int32_t(captions->key(i)) : maketagref(index, i + 1);
    const std::int32_t start = resolvetagref(ref);
    if (start > after && (best == kNoRef || start < bestStart)) {
      best = ref;
      bestStart = start;
    }
  }
  return best;
}

// ---- Links ----

TIntList TSorvaneDB::getbacklinks(std::u16string_view value, std::u16string_view second) const {
  std::u16string key(value);
  if (!second.empty()) key.append(u"?").append(second);
  TIntList refs;
  forEachTable(attributes_.get(), [&](const std::u16string& name) {
    const std::u16string_view tag = tagOfTable(name, u"i");
    const TAttrTable* table = tag.empty() ? nullptr : attrtable(name);
    if (!table) return;
    const std::int32_t index = tagindex(tag);
    forEachEqual(*table, key, [&](std::int32_t i) { refs.add(itemref(*table, index, i)); });
  });
  return refs;
}

TIntList TSorvaneDB::resolvelinks(const TSorvaneDB& other, std::int32_t from, std::u16string_view prefix,
                                  std::int32_t to) const {
  TIntList pairs;
  forEachTable(attributesSorted_.get(), [&](const std::u16string& name) {
    const std::u16string_view linkTag = tagOfTable(name, u"i");
    const TAttrTable* links = linkTag.empty() ? nullptr : sortedattrtable(name);
    if (!links) return;
    const std::int32_t linkIndex = tagindex(linkTag);
    forEachTable(other.attributesSorted_.get(), [&](const std::u16string& otherName) {
      const std::size_t dot = otherName.rfind(u'.');
      const TAttrTable* targets = dot == std::u16string::npos ? nullptr : other.sortedattrtable(otherName);
      if (!targets) return;
      const std::u16string_view targetTag = std::u16string_view(otherName).substr(0, dot);
      std::int32_t low = other.tagref(targetTag, 0), high = low;
      if (!other.tagrefat(from, low) || !other.tagrefat(to, high)) return;
      const std::int32_t targetIndex = other.tagindex(targetTag);
      for (std::int32_t j = 0; j < targets->count(); ++j) {
        const std::int32_t target = other.itemref(*targets, targetIndex, j);
        if (std::uint32_t(target) < std::uint32_t(low) || std::uint32_t(target) >= std::uint32_t(high))
          continue;
        const std::int32_t m = links->indexof(std::u16string(prefix) + targets->value(j));
        if (m >= 0) pairs.AddObject(target, itemref(*links, linkIndex, m));
      }
    });
  });
  return pairs;
}

// ---- Contents tree and headings ----

std::u16string TSorvaneDB::treecaption(std::int32_t voff) const {
  std::int32_t level = 1;
  std::int32_t start = tagref(u"TREESTART", 0);
  if (tagrefat(voff, start) && !parseNumber(getattr(start, u"n"), level)) level = 1;
  std::u16string caption = getattr(tagref(u"TREE", level), u"t");
  std::int64_t from = std::int64_t(voff) + 1;
  for (int depth = 0; depth < kMaxCaptionDepth && !caption.empty() && caption.back() != u'.'; ++depth) {
    TWideStringList items;
    items.setCommaText(caption);
    if (items.GetCount() == 0) break;
    const TFoundAttr found =
        lastattroccurrence(tagref(items.Get(items.GetCount() - 1), 0), u"t", clampToInt32(from), 0);
    if (found.value.empty()) break;
    caption += u',';
    caption += found.value;
    from = std::int64_t(resolvetagref(found.ref)) + 1;
  }
  if (!caption.empty() && caption.back() == u'.') caption.pop_back();
  return caption;
}

std::int32_t TSorvaneDB::gettagpath(std::u16string_view tags, std::int32_t voff,
                                    std::vector<std::int32_t>& path) const {
  path.clear();
  if (tags.empty() || voff == 0) return 0;
  TWideStringList names;
  names.setCommaText(tags);
  std::int32_t previousStart = 0;
  for (int i = 0; i < names.GetCount(); ++i) {
    std::int32_t ref = tagref(names.Get(i), 0);
    if (!tagrefat(voff, ref)) break;
    const std::int32_t start = resolvetagref(ref);
    if (!path.empty() && start < previousStart) break;
    path.push_back(ref);
    previousStart = start;
  }
  return std::int32_t(path.size());
}

std::u16string TSorvaneDB::nodecaption(std::int32_t ref, std::u16string_view parenttext) const {
  if (!parenttext.empty()) {
    TWideStringList items;
    items.setCommaText(parenttext);
    const std::u16string last = items.GetCount() > 0 ? items.Get(items.GetCount() - 1) : std::u16string();
    if (items.GetCount() > 0) items.Delete(0);
    std::u16string rest = widetrim(items.CommaText());
    if (!rest.empty() || last.ends_with(u'.')) return rest;
  }
  return GetAttribute(gettag(lastkeyedref(ref, u"t")), u"t");
}

std::u16string TSorvaneDB::expandtemplaterange(std::int32_t start, std::int32_t end, std::int32_t single,
                                               std::u16string_view templ) const {
  std::u16string out;
  for (std::size_t i = 0; i < templ.size();) {
    if (templ[i] != u'$') {
      out += templ[i++];
      continue;
    }
    const std::size_t semicolon = std::min(templ.find(u';', i + 1), templ.size());
    std::u16string_view field = templ.substr(i + 1, semicolon - i - 1);
    i = semicolon + 1;
    bool range = false, lines = false;
    if (single == 0) {
      range = field.starts_with(u'*');
      if (range) field.remove_prefix(1);
      lines = field.ends_with(u'#');
      if (lines) field.remove_suffix(1);
    }
    std::u16string tag, attribute, value;
    splitattrpath(field, tag, attribute, value);

    std::int32_t atStart = tagref(tag, 0);
    tagrefat(start, atStart);
    std::u16string startLines;
    if (lines) startLines = linesFrom(text(), start, resolvetagref(atStart));
    out += fieldtext(start, tag, attribute) + startLines;
    if (!range) continue;

    std::int32_t atEnd = tagref(tag, 0);
    tagrefat(end, atEnd);
    std::u16string tail;
    if (atEnd != atStart) {
      tail = fieldtext(end, tag, attribute);
      if (const std::size_t p = tail.find(u'p'); p != std::u16string::npos) tail.erase(0, p + 1);
    }
    if (lines) {
      // Counted as at the start, so that a range inside one line of one occurrence adds nothing.
      const std::u16string endLines = linesFrom(text(), end, resolvetagref(atEnd));
      if (atEnd != atStart || endLines != startLines) tail += endLines;
    }
    if (!tail.empty()) out += u"~" + tail;
  }
  return out;
}

std::u16string TSorvaneDB::expandtemplate(std::int32_t voff, std::u16string_view templ) const {
  return expandtemplaterange(voff, voff, 1, templ);
}

std::u16string TSorvaneDB::headingat(std::int32_t voff) const {
  std::int32_t ref = tagref(tagindex(u"MERGEHEAD") >= 0 ? u"MERGEHEAD" : u"EXCERPT", 0);
  if (!tagrefat(voff, ref) || occurrenceOf(ref) == 0) return {};
  return StripTags(tagcaption(ref, 0, 0));
}

// ---- Portable addresses ----

std::u16string TSorvaneDB::makepnaddress(std::int32_t voff) const {
  std::int32_t page = tagref(u"PN", 0);
  if (!tagrefat(voff, page) || occurrenceOf(page) == 0) return {};
  const std::u16string id = getattr(page, u"id");
  if (id.empty()) return {};
  return id + u"@" + IntToStr(std::int64_t(voff) - resolvetagref(page));
}

std::int32_t TSorvaneDB::parsepnaddress(std::u16string_view text) const {
  const std::size_t at = text.find(u'@');
  if (at == std::u16string_view::npos) return 0;
  const std::int32_t page = findtagbyattr(u"PN", u"id", 0, text.substr(0, at));
  if (page == kNoRef) return 0;
  std::int32_t offset = 0;
  if (!parseNumber(text.substr(at + 1), offset)) offset = 0;
  return clampToInt32(std::int64_t(resolvetagref(page)) + offset);
}

std::u16string TSorvaneDB::makepnlineaddress(std::int32_t line) const {
  std::int32_t page = tagref(u"PN", 0);
  if (!tagrefat(clampToInt32(std::int64_t(text().linevoff(line)) + 2), page) || occurrenceOf(page) == 0)
    return {};
  const std::u16string id = getattr(page, u"id");
  if (id.empty()) return {};
  return id + u"#" + IntToStr(std::int64_t(line) - lineBefore(text(), resolvetagref(page)));
}

std::int32_t TSorvaneDB::parsepnlineaddress(std::u16string_view text) const {
  const std::size_t hash = text.find(u'#');
  if (hash == std::u16string_view::npos) return 0;
  const std::int32_t page = findtagbyattr(u"PN", u"id", 0, text.substr(0, hash));
  if (page == kNoRef) return 0;
  std::int32_t lines = 0;
  if (!parseNumber(text.substr(hash + 1), lines)) lines = 0;
  return clampToInt32(std::int64_t(lines) + lineBefore(this->text(), resolvetagref(page)));
}

bool TSorvaneDB::linkexists(std::u16string_view text) const {
  return parsepnlineaddress(text) != 0 || findbyattr(u"id", text, 0) != kNoRef ||
         findbyattr(u"id", widelowercase(text), 0) != kNoRef;
}

// ---- Resources ----

std::filesystem::path TSorvaneDB::extractresource(std::u16string_view name) const {
  const std::filesystem::path relative = relativeResourcePath(name);
  if (relative.empty() || !relative.has_filename()) return {};

  // One folder per book, named after the book's whole path, so two books never share extracted files.
  std::error_code ec;
  const std::string bookPath = std::filesystem::absolute(filename_, ec).lexically_normal().string();
  std::uint32_t crc = 0xFFFFFFFF;
  updatecrc32(Bytes(reinterpret_cast<const std::uint8_t*>(bookPath.data()), bookPath.size()), crc);
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", unsigned(crc));
  const std::filesystem::path folder = GetTempDir() / (filename_.stem().string() + suffix);
  const std::filesystem::path target = folder / relative.filename();

  // Nothing in the cache folder is followed as a link: a link in place of the book's folder or of the file
  // is replaced, and what it names is never read, written or changed.
  const std::optional<std::time_t> extracted = modificationTime(target, TOpenLinks::Refuse);
  if (extracted && filedate_ && *extracted >= *filedate_) return target;
  const Bytes item = resources_.getitembyname(slashtobackslash(name));
  if (item.data() != nullptr) {
    if (!MakeCacheFolder(folder)) throw EEngineError("Cannot create folder " + folder.string());
    // An older copy passes its mode on to the new file.
    makePrivateData(target);
    writeFileAtomic(target, item, TLinkPolicy::ReplaceLinks);
    makePrivateData(target);
    if (filedate_) setModificationTime(target, *filedate_);
    return target;
  }
  const std::filesystem::path beside = bookFolder_ / relative;
  return modificationTime(beside, TOpenLinks::Follow) ? beside : std::filesystem::path();
}

}  // namespace sorvane
