// The loaded log as a closed, doubly linked ring of dives, and loading and saving a whole
// LOG file. Loading and saving report their failures through ShowHlaska and return false;
// they never let a failure reach the caller.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>

#include "dive_log/log_format.h"
#include "dive_log/log_stream.h"  // the failure texts and endings, shared with the repair

// One node of the ring: a dive and its neighbours. The links do not own.
struct pam {
  ponor dive;
  pam* prev = nullptr;
  pam* next = nullptr;
};

// Owns the nodes of the loaded log. A node keeps its place in memory while later ones are
// added, so the links stay valid.
class DiveStore {
 public:
  // A new node with empty texts, owned by the store.
  pam* NewNode() { return &nodes_.emplace_back(); }
  // Destroys every node and gives their memory back.
  void Release() { std::deque<pam>().swap(nodes_); }

  std::size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }

 private:
  std::deque<pam> nodes_;
};

// The nodes of the loaded log, in file order; empty while no log is loaded.
extern DiveStore DiveRing;
extern pam* FirstDive;      // node of the file's first record; the entry of the ring
extern pam* CurrentDive;    // the shared ring cursor; each user sets it before use
extern pam* LastDive;       // the node appended last, while LoadLog builds the ring
extern ponor DiveBuffer;    // working record that each dive is read into
extern bool LogLoaded;      // true while a complete log is in the ring
extern hlavicka LogHeader;  // the header of the loaded log

// Reads a whole log into the ring. A missing file gives false at once and changes nothing;
// any other failure shows "Chyba při čtení dat" and leaves no log loaded, and puts its reason
// in `reason` when one is given. Once the file is found, the cursor shows the hourglass until
// the load ends. The listing (--list) loads this way.
bool LoadLog(const std::filesystem::path& fileName, std::string* reason = nullptr);
// Writes the loaded log. No log loaded gives false at once; a failure shows "Chyba při
// zápisu dat", leaves the target as it was and puts its reason in `reason` when one is
// given. The ring is never changed. No front end saves a whole ring (the repair streams):
// this save serves the round trip load, save, load that the tests and the fuzzer check the
// codec and the save path with, and the benchmark's measure of the unstreamed repair.
bool SaveLog(const std::filesystem::path& fileName, std::string* reason = nullptr);

// Releases the ring: no log loaded. Also the dive-log module's finalisation.
void ReleaseLog();
