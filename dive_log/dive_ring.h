// The loaded log as a closed, doubly linked ring of dives, and loading and saving a whole
// LOG file. Loading and saving report their failures through ShowHlaska and return false;
// they never let a failure reach the caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <vector>

#include "dive_log/log_format.h"

// One node of the ring: a dive and its neighbours. The links do not own.
struct pam {
  explicit pam(std::pmr::memory_resource* memory) : dive(memory) {}
  ponor dive;
  pam* prev = nullptr;
  pam* next = nullptr;
};

// Owns the nodes of the loaded log and the memory of their texts: one arena for the whole
// log, released as a whole, so that loading the largest log stays close to a plain copy.
class DiveStore {
 public:
  DiveStore() = default;
  ~DiveStore() { Release(); }
  DiveStore(const DiveStore&) = delete;
  DiveStore& operator=(const DiveStore&) = delete;

  // Prepares for `count` nodes; the arena's first block is sized for them.
  void Reserve(std::size_t count);
  // A new node with empty texts, owned by the store.
  pam* NewNode();
  // Destroys every node and gives all memory back.
  void Release();

  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }

 private:
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
  std::vector<pam*> nodes_;
};

// The nodes of the loaded log, in file order; empty while no log is loaded.
extern DiveStore DiveRing;
extern pam* FirstDive;    // node of the file's first record; the entry of the ring
extern pam* CurrentDive;  // the shared ring cursor; each user sets it before use
extern pam* LastDive;     // the node appended last, while LoadLog builds the ring
extern ponor DiveBuffer;  // working record that each dive is read into
extern bool LogLoaded;    // true while a complete log is in the ring

inline const char* const ReadErrorText = "Chyba p\xF8i \xE8ten\xED dat";
inline const char* const WriteErrorText = "Chyba p\xF8i z\xE1pisu dat";

// Reads a whole log into the ring. A missing file gives false at once and changes nothing;
// any other failure shows "Chyba při čtení dat" and leaves no log loaded.
bool LoadLog(const std::filesystem::path& fileName);
// Writes the loaded log. No log loaded gives false at once; a failure shows "Chyba při
// zápisu dat" and leaves the target as it was. The ring is never changed.
bool SaveLog(const std::filesystem::path& fileName);

// Releases the ring: no log loaded. Also the dive-log module's finalisation.
void ReleaseLog();
