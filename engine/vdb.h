#pragma once
// One open book database file (".vdb"): the header, the root directory of named sections and the section
// tables, all read in place from the read-only mapping of the file. The layout is described in
// engine/FORMAT.md. The accessors of tags, attributes, captions, links, addresses and resources are defined
// in engine/vdbtags.cpp.

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/attrtable.h"
#include "engine/basetype.h"
#include "engine/bytes.h"
#include "engine/filemapping.h"
#include "engine/intlist.h"
#include "engine/lists.h"
#include "engine/romblock.h"
#include "engine/srcpack.h"
#include "engine/widestrings.h"

namespace sorvane {

class TPairIndex;
class TPairSlot;

class TSorvaneDB {
 public:
  static constexpr std::size_t kHeaderSize = 256;
  static constexpr std::uint32_t kNewestVersion = 0x110726;  // later books need a newer reader
  static constexpr std::uint32_t kChecksumSince = 0x050902;  // older books carry no header checksum
  static constexpr std::uint32_t kFlagHeader1 = 1;
  static constexpr std::uint32_t kFlagDictionary = 2;
  static constexpr std::uint32_t kFlagHidden = 4;

  // Full open: maps the file, checks the header (version gate, checksum, size field) and reads the sections.
  // Throws EEngineError with the failure's message. A missing file gives a book whose failed() is true.
  static std::unique_ptr<TSorvaneDB> Create(const std::filesystem::path& filename);
  // Header-only open for listing a folder: reads the 256 header bytes and nothing else, no checks.
  // Throws EEngineError when the file cannot be read, is no regular file (a FIFO is never waited on) or is
  // shorter than a header.
  static std::unique_ptr<TSorvaneDB> CreateHeader(const std::filesystem::path& filename);

  // The header checks of a full open, in order: the message of the first one the 256 header bytes fail,
  // empty when they pass them all. A version stamp that is no date yymmdd in hexadecimal digits is no
  // book's ("vdb header error"); a later date than kNewestVersion needs a newer reader.
  static std::string_view HeaderFault(Bytes header);
  // True for the header of a book: one that passes every check or only needs a newer reader.
  static bool IsBookHeader(Bytes header);

  TSorvaneDB(const TSorvaneDB&) = delete;
  TSorvaneDB& operator=(const TSorvaneDB&) = delete;

  bool failed() const { return failed_; }
  // True when the book file on disk is no longer the one that was opened: it was cut short under a read
  // (the lost part reads as zeros), replaced, rewritten or removed (engine/filemapping.h). Such a book goes
  // on answering, with errors or empty data where its bytes are lost, but should be closed.
  bool changedOnDisk() const { return mapping_ && mapping_->changedOnDisk(); }
  const std::filesystem::path& filename() const { return filename_; }
  // Lets go of the pages of the book file, and of its pair index, that reads have brought into this
  // process's memory; they are read again when needed (a book kept open while unused then costs little
  // memory).
  void releasepages() const;
  // Asks the system to read a part of the file ahead, in one go (a cold book is otherwise read page by page
  // as it is touched).
  void prefetch(Bytes part) const {
    if (mapping_) mapping_->prefetch(part);
  }

  // Header fields.
  Bytes header() const { return header_; }
  std::string identifier() const;  // bytes 0..31 up to the first 0
  std::uint32_t versionstamp() const { return loadU32(header_, 84); }
  bool compressed() const { return loadU32(header_, 88) != 0; }
  std::uint32_t textblocksize() const { return loadU32(header_, 92); }
  std::uint32_t linecount() const { return loadU32(header_, 104); }
  std::uint32_t flags() const { return loadU32(header_, 108); }
  std::uint32_t marker() const { return loadU32(header_, 112); }
  bool simplified() const { return loadU32(header_, 120) == 1; }
  int headerflag1() const { return (flags() & kFlagHeader1) ? 1 : 0; }
  // Size field A - size field B, as a signed 32-bit difference.
  std::int64_t booksize() const { return booksize_; }
  const std::u16string& title() const { return title_; }
  // Modification time of the file; unset when unknown.
  std::optional<std::time_t> filedate() const { return filedate_; }
  bool treeschemes() const { return treeschemes_; }
  bool hidden() const { return hidden_; }

  // Sections. Absent ones read as empty tables, except the attribute sections, which stay absent (null).
  const TROMBlocks& rootdirectory() const { return root_; }
  // The root directory's section names, each with its item's file offset as the object (-1 for an item whose
  // extent is damaged).
  const TWideStringList& sectionlist() const { return sectionList_; }
  const TROMBlocks& tags() const { return tags_; }
  const TROMBlocks& tokens() const { return tokens_; }
  const TROMBlocks& caches() const { return caches_; }
  const TROMBlocks& topics() const { return topics_; }
  const TROMBlocks& resources() const { return resources_; }
  const TROMBlocks* attributes() const { return attributes_.get(); }
  const TROMBlocks* attributessorted() const { return attributesSorted_.get(); }

  // The posting list of a token from "tokens": the voffs at which it stands, read in place (valid while the
  // book is open). Null when the book has no such token; throws EEngineError for a damaged list.
  std::unique_ptr<TPackedList> tokenpostings(std::u16string_view token) const;
  // The same for the token numbered `index` among the items of "tokens"; null when there is none.
  std::unique_ptr<TPackedList> tokenpostingsat(std::int32_t index) const;
  // The token's number among the items of "tokens"; -1 when the book has no such token.
  std::int32_t tokenindex(std::u16string_view token) const;
  // The book's pair index (engine/pairindex.h) when one is attached; searches take it as they start.
  std::shared_ptr<const TPairIndex> pairindex() const;
  // Where the pair index is attached, shared with a build going on in the background.
  const std::shared_ptr<TPairSlot>& pairslot() const { return pairSlot_; }
  // The file's size and modification time (nanoseconds since the epoch) when the book was opened.
  std::uint64_t filesize() const;
  std::int64_t filemodified() const;
  // Which file was opened, and its change time then (engine/filemapping.h).
  TFileIdentity fileidentity() const;

  // The text store: lines, blocks and positions of the book's text.
  TSrcUnpacker& text() const { return *text_; }

  // The file's bytes from an offset on; empty past the end.
  Bytes sectionaddress(std::size_t offset) const;

  // The synonym line of a word from the ".syn" side file (a comma list of variants); the word itself when it
  // has no line or there is no side file.
  std::u16string synonym(std::u16string_view word) const;

  // True when occurrence 1 of tag "TREE" carries an attribute "s" whose value begins with "$".
  bool hastreeschemes() const;

  // ---- Tag references and positions ----
  // A tag reference is (tag index << 24) | occurrence number: the tag index is the index of the tag's start
  // list among the items of "tags", occurrences count from 1, and occurrence 0 stands for the position before
  // the first one. -1 is no reference. A tag name that the book does not hold is looked up in its other
  // language (Chinese and English tag names, engine/basetype.h). Positions are voffs (engine/srcpack.h).
  // Every list and table handed out below is owned by the book and valid while it is open.
  static constexpr std::int32_t kNoRef = -1;
  struct TTagRefParts {
    std::u16string name;  // the tag's name as the book stores it; empty for no reference
    std::int32_t n = 0;   // occurrence number
  };

  // Index of the tag's start list in "tags"; -1 when the book has no such tag.
  std::int32_t tagindex(std::u16string_view name) const;
  // The reference of occurrence n of the tag; -1 when the book has no such tag.
  std::int32_t tagref(std::u16string_view name, std::int32_t n) const;
  // -1 for a tag index outside 0..255.
  static std::int32_t maketagref(std::int32_t tagindex, std::int32_t n);
  TTagRefParts decodetagref(std::int32_t ref) const;
  // Start voff of the referenced occurrence, from `starts` or else the tag's own list: 0 for -1 and for
  // occurrence 0, -1 for an occurrence the list does not have.
  std::int32_t resolvetagref(std::int32_t ref, TPackedList* starts = nullptr) const;
  // A new list of the tag's start voffs over the book image; null when the book has no such tag.
  std::unique_ptr<TPackedList> tagpositions(std::u16string_view name) const;
  // The tag's start list (an end list for a name beginning "/"), created once and kept by the book; null
  // when the book has no such list. Its cursor is shared by every caller.
  TPackedList* gettaglist(std::u16string_view name) const;
  TPackedList* reftaglist(std::int32_t ref) const;
  // Moves ref to the occurrence of its tag that starts last at or before voff (occurrence 0 when none).
  // False, ref unchanged, when the tag has no start list.
  bool tagrefat(std::int32_t voff, std::int32_t& ref) const;
  // The starts of the tag from `from` on: the first counts when it is at most `to`, each following one
  // while it is below `to`. 0 when the book has no such tag.
  std::int32_t counttag(std::u16string_view name, std::int32_t from, std::int32_t to) const;

  // ---- Texts and captions ----
  // The text of occurrence n, markup included, converted by mode (engine/codeconv.h); empty for an
  // occurrence the book does not have.
  std::u16string tagtext(std::u16string_view name, std::int32_t n, std::int32_t mode) const;
  // The caption of an occurrence. Kinds 0 and 2: the precomputed caption when the tag has a caption table
  // (where it is empty, attribute "id" with its first letter raised, then "n"), converted by mode; without
  // one, attribute "id" (first letter raised), for kind 0 then "n", else the occurrence's text unconverted.
  // Kind 1: the occurrence's text, markup included.
  std::u16string tagcaption(std::int32_t ref, std::int32_t mode, std::int32_t kind) const;
  // The occurrence's own tag, parsed from its text.
  TTag gettag(std::int32_t ref) const;
  // The attribute (with none, the caption) of the occurrence of the tag that starts last at or before voff,
  // markup removed.
  std::u16string fieldtext(std::int32_t voff, std::u16string_view tagname,
                           std::u16string_view attribute) const;

  // ---- Attributes ----
  // The value table of "attributes" / "attributes.sorted" named tag + "." + attribute; null when absent.
  TAttrTable* attrtable(std::u16string_view name) const;
  TAttrTable* sortedattrtable(std::u16string_view name) const;
  // The stored value (zero-terminated UTF-16) of the occurrence's attribute; a null span when it has none.
  Bytes getattrptr(std::int32_t ref, std::u16string_view attribute) const;
  std::u16string getattr(std::int32_t ref, std::u16string_view attribute) const;
  // The nearest occurrence at or before ref that has the attribute; ref's occurrence 0 when none.
  std::int32_t lastkeyedref(std::int32_t ref, std::u16string_view attribute) const;
  // Searching back from the last occurrence of ref's tag that starts before `from`, while starts stay above
  // `to`: the first non-empty value of the attribute ("id" with its first letter raised).
  std::u16string lastattrbefore(std::int32_t ref, std::u16string_view attribute, std::int32_t from,
                                std::int32_t to) const;
  // An occurrence of the tag whose attribute holds value (any value when it is empty): after > 0 the one
  // starting first after `after`; after = 0 the first in the table; after < 0 the one starting last at or
  // before -after. -1 when none.
  std::int32_t findtagbyattr(std::u16string_view tag, std::u16string_view attribute, std::int32_t after,
                             std::u16string_view value) const;
  // findtagbyattr over the tables of every tag that has the attribute, in directory order.
  std::int32_t findbyattr(std::u16string_view attribute, std::u16string_view value, std::int32_t after) const;
  // The occurrence whose "id" is the text, else the text before its first "_"; -1 when none.
  std::int32_t findid(std::u16string_view text) const;
  // Every occurrence of any tag whose attribute holds value, as a sorted list of references.
  TIntList findrefsbyattr(std::u16string_view attribute, std::u16string_view value) const;
  // The same occurrences as (reference, start voff) items ordered by start; `starts` receives their starts.
  TIntList attrpositions(std::u16string_view attribute, std::u16string_view value, TPackedList& starts) const;
  // Of the occurrences of the tag whose precomputed caption is `caption`, the one starting first after
  // `after`; -1 when none.
  std::int32_t findcaption(std::u16string_view tag, std::u16string_view caption, std::int32_t after) const;

  // ---- Links ----
  // The occurrences whose link target (attribute "i") is value, or value + "?" + second.
  TIntList getbacklinks(std::u16string_view value, std::u16string_view second) const;
  // The links of this book into the range [from, to] of another book: items (other book's reference of the
  // target, this book's reference of the link).
  TIntList resolvelinks(const TSorvaneDB& other, std::int32_t from, std::u16string_view prefix,
                        std::int32_t to) const;

  // ---- Contents tree and headings ----
  // The caption path of the contents-tree level at voff, from the "t" attributes of "TREE" and the tags it
  // names.
  std::u16string treecaption(std::int32_t voff) const;
  // For a comma list of tag names, outer first: the references of their occurrences at voff, cut at the first
  // level that starts before the level above it. Returns the count.
  std::int32_t gettagpath(std::u16string_view tags, std::int32_t voff, std::vector<std::int32_t>& path) const;
  // The level list for the children of a contents-tree node, else the nearest "t" attribute.
  std::u16string nodecaption(std::int32_t ref, std::u16string_view parenttext) const;
  // A heading template with its "$tag.attribute;" fields filled from the occurrences at start (and, for
  // "*" range fields and "#" line-count fields when single is 0, at end).
  std::u16string expandtemplaterange(std::int32_t start, std::int32_t end, std::int32_t single,
                                     std::u16string_view templ) const;
  std::u16string expandtemplate(std::int32_t voff, std::u16string_view templ) const;
  // The heading template in force at voff: the caption of "MERGEHEAD" (else "EXCERPT"), markup removed.
  std::u16string headingat(std::int32_t voff) const;

  // ---- Portable addresses, stable across editions of a book ----
  // "id@offset" from the page ("PN") at voff; empty when the page has no id.
  std::u16string makepnaddress(std::int32_t voff) const;
  // The voff of such an address; 0 when it names no page.
  std::int32_t parsepnaddress(std::u16string_view text) const;
  // "id#lines" for a line; the line of such an address (0 when it names no page).
  std::u16string makepnlineaddress(std::int32_t line) const;
  std::int32_t parsepnlineaddress(std::u16string_view text) const;
  // True iff the text is a line address of a page, or the "id" of an occurrence (as it is or in lower case).
  bool linkexists(std::u16string_view text) const;

  // ---- Resources ----
  // A file of the book as a path on disk: extracted from "resources" into this book's folder of the private
  // cache (written again only when older than the book, or when a symbolic link stands in its place or in
  // place of the folder: the link is replaced, what it names never touched), else the file of that name in
  // the book folder. Names that are absolute or climb out with ".." are refused. Empty when there is no such
  // file. Throws EEngineError when the file cannot be written.
  std::filesystem::path extractresource(std::u16string_view name) const;
  // The folder where files named by the book are looked up; the book file's folder until set.
  const std::filesystem::path& bookfolder() const { return bookFolder_; }
  void setbookfolder(const std::filesystem::path& folder) { bookFolder_ = folder; }

  // ---- Held by the book pool (engine/vdbpool.h) ----
  static constexpr std::size_t kMaxReferencedBooks = 10;
  std::int32_t refcount() const { return refCount_; }
  void setrefcount(std::int32_t count) { refCount_ = count; }
  // The books this one opened because they name it.
  std::span<TSorvaneDB* const> referencedbooks() const { return {referenced_.data(), referencedCount_}; }
  // False, nothing stored, when every slot is taken.
  bool addreferencedbook(TSorvaneDB* book);
  void clearreferencedbooks() { referencedCount_ = 0; }

 private:
  explicit TSorvaneDB(std::filesystem::path filename);
  void readFileDate();
  void checkHeader() const;
  void readRootDirectory();
  void openTextStore();
  void readSections();
  void takeTitle();
  void createCaches();
  void readSynonyms();

  std::filesystem::path filename_;
  bool failed_ = false;
  std::array<std::uint8_t, kHeaderSize> header_{};
  std::unique_ptr<TFileMapping> mapping_;
  std::shared_ptr<TPairSlot> pairSlot_;
  // Token numbers looked up by name, kept for the next searches (a search looks up each of its words; the
  // names table is a binary search over a packed list of offsets). Bounded; may be used from any thread.
  mutable std::mutex tokenIndexMutex_;
  mutable std::unordered_map<std::u16string, std::int32_t> tokenIndexes_;
  TROMBlocks root_;
  TWideStringList sectionList_;
  std::unique_ptr<TSrcUnpacker> text_;
  TROMBlocks tags_, tokens_, caches_, topics_, resources_;
  std::unique_ptr<TROMBlocks> attributes_, attributesSorted_;
  std::u16string title_;
  std::int64_t booksize_ = 0;
  std::optional<std::time_t> filedate_;
  bool treeschemes_ = false;
  bool hidden_ = false;
  // The side file's keys (sorted, each with its line's index) and lines (each cut to its value).
  std::unique_ptr<TWideStringList> synonymKeys_, synonymLines_;
  std::filesystem::path bookFolder_;

  // Tables and lists wrapped once, on first use, and kept by name while the book is open.
  template <class T>
  using Cache = std::map<std::u16string, std::unique_ptr<T>, std::less<>>;
  mutable Cache<TAttrTable> attrTables_, sortedAttrTables_, captionTables_;
  mutable Cache<TPackedList> tagLists_;

  std::int32_t refCount_ = 0;
  std::array<TSorvaneDB*, kMaxReferencedBooks> referenced_{};
  std::size_t referencedCount_ = 0;

  // The name under which "tags" holds the tag: as given, else its Chinese, else its English form; empty
  // when it holds none of them.
  std::u16string storedTagName(std::u16string_view name) const;
  TAttrTable* captiontable(std::u16string_view tag) const;
  // The reference of item i of a value table of the tag with index tagindex.
  std::int32_t itemref(const TAttrTable& table, std::int32_t tagindex, std::int32_t i) const;
  struct TFoundAttr {
    std::int32_t ref = kNoRef;
    std::u16string value;
  };
  TFoundAttr lastattroccurrence(std::int32_t ref, std::u16string_view attribute, std::int32_t from,
                                std::int32_t to) const;
};

}  // namespace sorvane
