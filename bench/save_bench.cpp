// Saving and loading "/LevelsData.qz" for a full catalogue of drawn levels: 30 levels, each with
// 20 lines of 200 points. The whole file is rewritten after every finished line, so a save must
// stay well inside a frame (target: under 5 ms each way). Encode and Decode are the same work in
// memory, without the file system, to show what the format itself costs; RawWrite and RawRead
// are the file system's share alone. SaveOnTheFrame is what the game's frame pays now that the
// writing happens on a thread of its own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "game/save_files.h"

namespace {

tolvane::SavedLevels full_catalogue() {
  tolvane::SavedLevels levels;
  for (int l = 0; l < 30; ++l) {
    tolvane::LevelData d;
    d.BestScore = 1000 + l;
    d.BestTime = 12.5f + static_cast<float>(l);
    d.Completed = true;
    d.ConfirmedPickups = 3;
    d.MaterialInfo = std::vector<bool>(8, true);
    auto& lines = d.LevelLines.emplace();
    for (int k = 0; k < 20; ++k) {
      tolvane::Line line;
      auto& points = line.LinePositions.emplace();
      for (int p = 0; p < 200; ++p)
        points.push_back({static_cast<float>(p) * 0.173f - 17.0f,
                          static_cast<float>(k) * 0.61f + static_cast<float>(p % 7) * 0.013f});
      line.Distance = 200;
      lines.push_back(std::move(line));
    }
    levels.push_back(std::move(d));
  }
  return levels;
}

// A data folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-bench-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void set_file_size(benchmark::State& state, std::size_t bytes) {
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SaveLevels(benchmark::State& state) {
  ScratchFolder dir;
  tv::DataFolder folder(dir.path());
  const tolvane::SavedLevels levels = full_catalogue();
  for (auto _ : state) {
    bool ok = tolvane::save_levels(folder, levels);
    benchmark::DoNotOptimize(ok);
  }
  set_file_size(state, std::filesystem::file_size(folder.path_of(tolvane::kLevelsFile)));
}

void BM_LoadLevels(benchmark::State& state) {
  ScratchFolder dir;
  tv::DataFolder folder(dir.path());
  tolvane::save_levels(folder, full_catalogue());
  for (auto _ : state) {
    auto levels = tolvane::load_levels(folder);
    if (!levels) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(levels);
  }
  set_file_size(state, std::filesystem::file_size(folder.path_of(tolvane::kLevelsFile)));
}

void BM_EncodeLevels(benchmark::State& state) {
  const tolvane::SavedLevels levels = full_catalogue();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string bytes = tolvane::encode_levels(levels);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  set_file_size(state, size);
}

void BM_DecodeLevels(benchmark::State& state) {
  const std::string bytes = tolvane::encode_levels(full_catalogue());
  for (auto _ : state) {
    auto levels = tolvane::decode_levels(bytes);
    if (!levels) state.SkipWithError("the file did not decode");
    benchmark::DoNotOptimize(levels);
  }
  set_file_size(state, bytes.size());
}

// The floor under Save and Load: the same bytes written (atomically, as every save is) and read.
void BM_RawWrite(benchmark::State& state) {
  ScratchFolder dir;
  tv::DataFolder folder(dir.path());
  const std::string bytes = tolvane::encode_levels(full_catalogue());
  for (auto _ : state) {
    bool ok = folder.create(tolvane::kLevelsFile, bytes);
    benchmark::DoNotOptimize(ok);
  }
  set_file_size(state, bytes.size());
}

void BM_RawRead(benchmark::State& state) {
  ScratchFolder dir;
  tv::DataFolder folder(dir.path());
  const std::string bytes = tolvane::encode_levels(full_catalogue());
  folder.create(tolvane::kLevelsFile, bytes);
  for (auto _ : state) {
    auto read = folder.open(tolvane::kLevelsFile);
    benchmark::DoNotOptimize(read);
  }
  set_file_size(state, bytes.size());
}

// What a save costs the frame, against the old synchronous save (encode, write, fsync, rename on
// the frame), alternating in one run. The frame takes a snapshot of the records and hands it to
// the writer thread; `idle` waits for the writer between saves (one save per finished line), the
// other keeps it busy (saves coming faster than the disk takes them). Goal: frame_ms <= 0.5.
void BM_SaveOnTheFrame(benchmark::State& state) {
  const bool idle = state.range(0) == 1;
  ScratchFolder sync_dir, writer_dir;
  tv::DataFolder sync_folder(sync_dir.path()), writer_folder(writer_dir.path());
  writer_folder.write_in_background();
  const tolvane::SavedLevels levels = full_catalogue();
  using clock = std::chrono::steady_clock;
  clock::duration sync{}, frame{}, snapshot{};
  for (auto _ : state) {
    // The floor: the copy of the records alone, which the frame makes in any case.
    auto c0 = clock::now();
    {
      tolvane::SavedLevels copy = levels;
      benchmark::DoNotOptimize(copy);
    }
    snapshot += clock::now() - c0;
    auto t0 = clock::now();
    tolvane::save_levels(sync_folder, levels);
    auto t1 = clock::now();
    tolvane::save_levels(writer_folder, levels);
    auto t2 = clock::now();
    if (idle) writer_folder.finish_writes();
    sync += t1 - t0;
    frame += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  writer_folder.finish_writes();
  auto ms = [&](clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["frame_ms"] = ms(frame);
  state.counters["sync_ms"] = ms(sync);
  state.counters["snapshot_ms"] = ms(snapshot);
  state.counters["ratio"] = static_cast<double>(frame.count()) / static_cast<double>(sync.count());
  for (const auto& r : writer_folder.writer()->take_reports())
    if (r.error) state.SkipWithError("a background write failed");
}
BENCHMARK(BM_SaveOnTheFrame)
    ->ArgName("idle_writer")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SaveLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

}  // namespace
