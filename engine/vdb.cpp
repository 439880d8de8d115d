/*
 * Opens one book file, either fully or as its header alone, and answers its header fields, section
 * tables, token posting lists and synonyms. A full open maps the file, copies and checks the
 * header, then reads the root directory, the text store, the named sections, the title, the sorted
 * attribute tables and the synonym side file, in that order, since each step reads what the
 * earlier ones set up. A header-only open copies the 256 bytes and derives title, size, date and
 * flags without any checks. Token numbers are cached under a mutex so that searches on several
 * threads can share them.
 */
#include "engine/vdb.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "engine/crc32.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/pairindex.h"
#include "engine/widetext.h"

namespace sorvane {
namespace {

constexpr std::size_t kTitleOffset = 128;
constexpr std::size_t kTitleMax = 31;
// Text blocks are decompressed whole into a buffer of this size; more than this is no book we can read.
constexpr std::uint32_t kMaxTextBlockSize = 16u << 20;

// Reads UTF-16 units from offset 128 until a zero unit or 31 units, so the title comes from bytes
// 128..189 at most.
std::u16string headerTitle(Bytes header) {
  std::u16string title;
  for (std::size_t i = 0; i < kTitleMax; ++i) {
    const char16_t c = loadU16(header, kTitleOffset + 2 * i);
    if (c == 0) break;
    title.push_back(c);
  }
  return title;
}

// The difference wraps in 32 bits before it is widened: a field A of 0x10 and a field B of 0x20
// give 0xFFFFFFF0, read as -16.
std::int64_t bookSize(Bytes header) {
  return std::int64_t(std::int32_t(loadU32(header, 96) - loadU32(header, 116)));
}

constexpr std::string_view kHeaderError = "vdb header error";
constexpr std::string_view kNeedsNewerReader = "Need newer version of sorvane3.exe to open this vdb";

// A version stamp is a date yymmdd written in hexadecimal digits (0x110726 is 2011-07-26).
bool isVersionDate(std::uint32_t stamp) {
  // The year digits are only required to be decimal. For 0x110726 the month is 0*10+7 and the day
  // 2*10+6.
  if (stamp > 0xFFFFFF) return false;
  for (std::uint32_t rest = stamp; rest != 0; rest >>= 4)
    if ((rest & 0xF) > 9) return false;
  const std::uint32_t month = (stamp >> 12 & 0xF) * 10 + (stamp >> 8 & 0xF);
  const std::uint32_t day = (stamp >> 4 & 0xF) * 10 + (stamp & 0xF);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::uint32_t headerChecksum(Bytes header) {
  // The CRC runs over bytes 0..251 from a fixed seed; HeaderFault compares it with the 32-bit
  // value stored at byte 252.
  std::uint32_t crc = 0x55AA55AA;
  updatecrc32(header.first(252), crc);
  return crc;
}

}  // namespace

// The steps run in this order because each one reads what the step before it set up. The text
// store is built from root_, and the title fallback needs both the tags and the text. The sorted
// tables need the attribute sections.
std::unique_ptr<TSorvaneDB> TSorvaneDB::Create(const std::filesystem::path& filename) {
  std::unique_ptr<TSorvaneDB> db(new TSorvaneDB(filename));
  std::error_code ec;
  // The error_code form does not throw, so a missing path gives a failed book and no exception.
  if (!std::filesystem::is_regular_file(filename, ec)) {
    db->failed_ = true;
    return db;
  }
  db->readFileDate();
  db->bookFolder_ = std::filesystem::absolute(filename, ec).parent_path();
  db->mapping_ = std::make_unique<TFileMapping>(filename);
  const Bytes file = db->mapping_->bytes();
  // Checked before the copy, so copy_n never reads past the end of the mapping.
  if (file.size() < kHeaderSize) throw EEngineError(std::string(kHeaderError));
  std::copy_n(file.begin(), kHeaderSize, db->header_.begin());
  db->checkHeader();
  db->booksize_ = bookSize(db->header_);
  db->hidden_ = (db->flags() & kFlagHidden) != 0;
  db->readRootDirectory();
  db->openTextStore();
  db->readSections();
  db->takeTitle();
  db->createCaches();
  db->readSynonyms();
  db->treeschemes_ = db->hastreeschemes();
  return db;
}

// No header check runs here; callers use IsBookHeader on the copied bytes before they trust any
// field.
std::unique_ptr<TSorvaneDB> TSorvaneDB::CreateHeader(const std::filesystem::path& filename) {
  std::unique_ptr<TSorvaneDB> db(new TSorvaneDB(filename));
  std::vector<std::uint8_t> header;
  try {
    header = readFileStart(filename, kHeaderSize);
  } catch (const EEngineError&) {
    throw EEngineError("Error Loading " + filename.string());
  }
  if (header.size() != kHeaderSize) throw EEngineError(std::string(kHeaderError));
  std::copy_n(header.begin(), kHeaderSize, db->header_.begin());
  db->booksize_ = bookSize(db->header_);
  db->title_ = headerTitle(db->header_);
  db->readFileDate();
  // Without the sections, the dictionary flag stands in for the TREE tag test of a full open.
  db->treeschemes_ = (db->flags() & kFlagDictionary) != 0;
  db->hidden_ = (db->flags() & kFlagHidden) != 0;
  return db;
}

void TSorvaneDB::readFileDate() {
  struct stat st {};
  // filedate_ stays unset when stat fails or reports a time at or before the epoch.
  if (::stat(filename_.c_str(), &st) == 0 && st.st_mtime > 0) filedate_ = st.st_mtime;
}

// The checks run in a fixed order and the first failure wins. The checksum applies only to
// versions from kChecksumSince on, so older books skip it.
std::string_view TSorvaneDB::HeaderFault(Bytes header) {
  const std::uint32_t version = loadU32(header, 84);
  // Random bytes would mostly read as a version from the future: they are no header first of all.
  if (!isVersionDate(version)) return kHeaderError;
  if (version > kNewestVersion) return kNeedsNewerReader;
  if (version >= kChecksumSince && headerChecksum(header) != loadU32(header, 252))
    return "CRC checksum error, vdb crashed";
  if (loadU32(header, 96) == 0) return kHeaderError;
  const std::uint32_t blockSize = loadU32(header, 92);
  if (blockSize == 0 || blockSize > kMaxTextBlockSize) return "vdb damaged: text block size out of range";
  return {};
}

bool TSorvaneDB::IsBookHeader(Bytes header) {
  const std::string_view fault = HeaderFault(header);
  // A book from a newer reader still counts, so it is listed even though Create would refuse it.
  return fault.empty() || fault == kNeedsNewerReader;
}

void TSorvaneDB::checkHeader() const {
  const std::string_view fault = HeaderFault(header_);
  if (!fault.empty()) throw EEngineError(std::string(fault));
}

void TSorvaneDB::readRootDirectory() {
  // The root directory starts right after the 256-byte header.
  root_ = TROMBlocks(sectionaddress(kHeaderSize));
  const Bytes file = mapping_->bytes();
  sectionList_.Clear();
  for (std::int32_t i = 0; i < root_.count(); ++i) {
    const Bytes item = root_.getitem(i);
    // Stores each item's offset from the start of the file, or -1 when the item has no data.
    sectionList_.AddObject(root_.getname(i), item.data() ? std::intptr_t(item.data() - file.data()) : -1);
  }
}

void TSorvaneDB::openTextStore() {
  text_ = std::make_unique<TSrcUnpacker>(root_, header_);
}

void TSorvaneDB::readSections() {
  // Absent sections become empty tables, so callers never test them for null; the two attribute
  // sections stay null instead.
  const auto table = [this](std::u16string_view name) {
    const Bytes image = root_.getitembyname(name);
    return image.data() ? TROMBlocks(image) : TROMBlocks();
  };
  const auto optionalTable = [this](std::u16string_view name) -> std::unique_ptr<TROMBlocks> {
    const Bytes image = root_.getitembyname(name);
    return image.data() ? std::make_unique<TROMBlocks>(image) : nullptr;
  };
  tags_ = table(u"tags");
  tokens_ = table(u"tokens");
  caches_ = table(u"caches");
  topics_ = table(u"topics");
  attributes_ = optionalTable(u"attributes");
  attributesSorted_ = optionalTable(u"attributes.sorted");
  resources_ = table(u"resources");
}

void TSorvaneDB::takeTitle() {
  title_ = headerTitle(header_);
  // The occurrence's text keeps the blanks before its closing tag; a title has none.
  if (title_.empty()) title_ = widetrim(StripTags(tagtext(u"COLLECTION", 1, 0)));
}

// Every sorted table is read at open, so a damaged one refuses the book rather than a later link look-up.
void TSorvaneDB::createCaches() {
  // A book without "attributes.sorted" has no sorted tables to check at open.
  if (!attributesSorted_) return;
  for (std::int32_t i = 0; i < attributesSorted_->count(); ++i)
    sortedattrtable(attributesSorted_->getname(i));
}

bool TSorvaneDB::hastreeschemes() const {
  const std::int32_t tree = tagref(u"TREE", 1);
  // tagref gives -1 when the book has no TREE tag.
  if (tree == -1) return false;
  // A book with the tag's "s" value table answers from it: parsing the tag would decompress the text block
  // that holds it, most of what an open costs.
  if (attrtable(decodetagref(tree).name + u".s")) return getattr(tree, u"s").starts_with(u'$');
  return GetAttribute(gettag(tree), u"s").starts_with(u'$');
}

bool TSorvaneDB::addreferencedbook(TSorvaneDB* book) {
  // The slots are a fixed array of kMaxReferencedBooks; once they are full, nothing is stored.
  if (referencedCount_ >= kMaxReferencedBooks) return false;
  referenced_[referencedCount_++] = book;
  return true;
}

std::string TSorvaneDB::identifier() const {
  // When none of the first 32 bytes is zero, all 32 bytes make up the identifier.
  const auto end = std::find(header_.begin(), header_.begin() + 32, std::uint8_t(0));
  return std::string(header_.begin(), end);
}

Bytes TSorvaneDB::sectionaddress(std::size_t offset) const {
  if (!mapping_) return {};
  const Bytes file = mapping_->bytes();
  // An offset equal to the file size yields an empty span at the end; an offset past it yields a
  // default empty span.
  return offset <= file.size() ? file.subspan(offset) : Bytes{};
}

void TSorvaneDB::readSynonyms() {
  std::string name = filename_.string();
  // Drops the last four characters: "book.vdb" becomes "book" and then "book.syn". A name shorter
  // than four characters becomes just ".syn".
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  const std::filesystem::path side = name + ".syn";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(side, ec)) return;
  synonymLines_ = std::make_unique<TWideStringList>();
  synonymKeys_ = std::make_unique<TWideStringList>();
  synonymLines_->LoadFromFile(side);
  for (int i = 0; i < synonymLines_->GetCount(); ++i) {
    const std::u16string line = synonymLines_->Get(i);
    const std::size_t eq = line.find(u'=');
    // Lines without "=" get no key and stay as they are.
    if (eq == std::u16string::npos) continue;
    synonymKeys_->AddObject(std::u16string_view(line).substr(0, eq), i);
    // Each line keeps only its value, and its key carries the line's index, which synonym() uses
    // to fetch it.
    synonymLines_->Put(i, std::u16string_view(line).substr(eq + 1));
  }
  // Sorted so that Find can look keys up.
  synonymKeys_->Sort();
}

std::u16string TSorvaneDB::synonym(std::u16string_view word) const {
  int index;
  if (!synonymKeys_ || !synonymKeys_->Find(word, index)) return std::u16string(word);
  return synonymLines_->Get(int(synonymKeys_->GetObject(index)));
}

TSorvaneDB::TSorvaneDB(std::filesystem::path filename)
    : filename_(std::move(filename)), pairSlot_(std::make_shared<TPairSlot>()) {}

void TSorvaneDB::releasepages() const {
  if (mapping_) mapping_->release();
  // The shared_ptr keeps the index alive for this call even if the slot is replaced meanwhile.
  if (const std::shared_ptr<const TPairIndex> pairs = pairindex()) pairs->releasepages();
}

std::shared_ptr<const TPairIndex> TSorvaneDB::pairindex() const {
  return pairSlot_->get();
}

std::uint64_t TSorvaneDB::filesize() const {
  return mapping_ ? mapping_->sizeAtOpen() : 0;
}

std::int64_t TSorvaneDB::filemodified() const {
  return mapping_ ? mapping_->modifiedAtOpen() : 0;
}

TFileIdentity TSorvaneDB::fileidentity() const {
  return mapping_ ? mapping_->identityAtOpen() : TFileIdentity{};
}

std::int32_t TSorvaneDB::tokenindex(std::u16string_view token) const {
  std::u16string key(token);
  {
    std::lock_guard lock(tokenIndexMutex_);
    // Misses are cached too, as -1.
    if (const auto it = tokenIndexes_.find(key); it != tokenIndexes_.end()) return it->second;
  }
  // The lookup runs without the lock. Two threads may look up the same token, and emplace then
  // keeps the first entry.
  const std::int32_t index = tokens_.indexofname(token);
  constexpr std::size_t kKept = 4096;
  std::lock_guard lock(tokenIndexMutex_);
  // When the cache reaches 4096 names it is emptied whole, not trimmed.
  if (tokenIndexes_.size() >= kKept) tokenIndexes_.clear();
  tokenIndexes_.emplace(std::move(key), index);
  return index;
}

std::unique_ptr<TPackedList> TSorvaneDB::tokenpostings(std::u16string_view token) const {
  return tokenpostingsat(tokenindex(token));
}

std::unique_ptr<TPackedList> TSorvaneDB::tokenpostingsat(std::int32_t index) const {
  // This also covers the -1 that tokenindex returns for an unknown token.
  if (index < 0 || index >= tokens_.count()) return nullptr;
  const Bytes image = tokens_.getitem(index);
  if (!image.data()) return nullptr;
  // A long list is about to be read through: from a cold file, better in one go than page by page.
  constexpr std::size_t kPrefetchFrom = 64 * 1024;
  // Lists of 64 KiB or more are read ahead before they are decoded.
  if (image.size() >= kPrefetchFrom && mapping_) mapping_->prefetch(image);
  return std::make_unique<TPackedList>(TPackedList::createonrom(image));
}

}  // namespace sorvane
