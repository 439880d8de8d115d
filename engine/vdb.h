#pragma once
// One open book database file (".vdb"): the header, the root directory of named sections and the section
// tables, all read in place from the read-only mapping of the file. The layout is described in
// engine/FORMAT.md.

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"
#include "engine/filemapping.h"
#include "engine/romblock.h"
#include "engine/srcpack.h"
#include "engine/widestrings.h"

namespace sorvane {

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
  // Throws EEngineError when the file cannot be read or is shorter than a header.
  static std::unique_ptr<TSorvaneDB> CreateHeader(const std::filesystem::path& filename);

  TSorvaneDB(const TSorvaneDB&) = delete;
  TSorvaneDB& operator=(const TSorvaneDB&) = delete;

  bool failed() const { return failed_; }
  const std::filesystem::path& filename() const { return filename_; }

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

  // The text store: lines, blocks and positions of the book's text.
  TSrcUnpacker& text() const { return *text_; }

  // The file's bytes from an offset on; empty past the end.
  Bytes sectionaddress(std::size_t offset) const;

  // The synonym line of a word from the ".syn" side file (a comma list of variants); the word itself when it
  // has no line or there is no side file.
  std::u16string synonym(std::u16string_view word) const;

  // True when occurrence 1 of tag "TREE" carries an attribute "s" whose value begins with "$".
  bool hastreeschemes() const;

 private:
  explicit TSorvaneDB(std::filesystem::path filename) : filename_(std::move(filename)) {}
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
};

}  // namespace sorvane
