/*
 * Keeps one `State` behind the console's platform calls: the `fake` functions set it up and read
 * it back, and the `platform` functions consume and update it as the code under test runs. `reset`
 * replaces the whole `State`, so scripted failures, limits and stacks have to be set after it.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/memory.h"
#include "console/platform.h"

namespace {

struct State {
  std::string input;
  std::size_t next = 0;
  std::vector<std::size_t> chunks = {256};
  std::size_t turn = 0;
  std::size_t reads = 0;
  // Zero means that reads do not fail, and `read_budget` is then ignored.
  std::uint16_t read_error = 0;
  std::size_t read_budget = SIZE_MAX;
  // Indexed directly by handle, which must therefore be 0 to 2.
  std::vector<std::string> writes[3];
  std::size_t write_budget[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
  std::size_t memory_limit = SIZE_MAX;
  std::size_t resizes = 0;
  std::size_t blocks = 0;
  std::vector<std::uintptr_t> stack;
  bool own_stack = true;
  std::size_t own_stack_runs = 0;
};

State state;

}  // namespace

namespace fake {

void reset(std::string input, std::size_t chunk) {
  // The braces make a list holding one size; parentheses would make `chunk` zeros.
  reset(std::move(input), std::vector<std::size_t>{chunk});
}

void reset(std::string input, std::vector<std::size_t> chunks) {
  // The block count restarts too, so blocks from before must already be freed.
  state = State{};
  state.input = std::move(input);
  // An empty list leaves the default, as `read` takes a remainder by the list's length.
  if (!chunks.empty()) state.chunks = std::move(chunks);
}

void fail_reads(std::uint16_t code, std::size_t successes) {
  state.read_error = code;
  state.read_budget = successes;
}

void fail_writes(int handle, std::size_t successes) {
  state.write_budget[handle] = successes;
}

const std::vector<std::string>& writes(int handle) {
  return state.writes[handle];
}

std::string written(int handle) {
  std::string all;
  for (const std::string& piece : state.writes[handle]) all += piece;
  return all;
}

std::size_t reads() { return state.reads; }

void refuse_memory_above(std::size_t limit) { state.memory_limit = limit; }

std::size_t resizes() { return state.resizes; }

std::size_t blocks() { return state.blocks; }

void set_stack(std::vector<std::uintptr_t> addresses) {
  state.stack = std::move(addresses);
}

void refuse_own_stack() { state.own_stack = false; }

std::size_t own_stack_runs() { return state.own_stack_runs; }

}  // namespace fake

namespace platform {

void start() {}

Handle standard_handle(int which) { return which; }

unsigned code_page(Handle, bool) { return 0; }

std::uint16_t read(Handle, char* buffer, std::size_t capacity,
                   std::size_t& got) {
  ++state.reads;
  // Set before the failure check, so that a failed read reports no bytes.
  got = 0;
  if (state.read_error != 0) {
    if (state.read_budget == 0) return state.read_error;
    --state.read_budget;
  }
  // With sizes {1, 3} and six bytes of input, reads give 1, 3, 1, 1, then 0 for the end.
  std::size_t chunk = state.chunks[state.turn++ % state.chunks.size()];
  got = std::min({capacity, chunk, state.input.size() - state.next});
  std::memcpy(buffer, state.input.data() + state.next, got);
  state.next += got;
  return 0;
}

bool write(Handle handle, const char* bytes, std::size_t size, unsigned) {
  std::size_t& budget = state.write_budget[handle];
  if (budget == 0) return false;
  --budget;
  state.writes[handle].emplace_back(bytes, size);
  return true;
}

void* resize_memory(void* block, std::size_t, std::size_t size) {
  // Refused requests count too.
  ++state.resizes;
  if (size > state.memory_limit) return nullptr;
  void* grown = std::realloc(block, size);
  // Only a new block adds to the count; a refused resize leaves the old one held.
  if (block == nullptr && grown != nullptr) ++state.blocks;
  return grown;
}

void free_memory(void* block, std::size_t) {
  if (block != nullptr) --state.blocks;
  std::free(block);
}

std::size_t stack_trace(std::uintptr_t* addresses, std::size_t capacity) {
  std::size_t count = std::min(capacity, state.stack.size());
  std::copy_n(state.stack.begin(), count, addresses);
  return count;
}

bool run_on_own_stack(void (*task)(void*), void* data) {
  if (!state.own_stack) return false;
  ++state.own_stack_runs;
  // Runs on the caller's stack, already counted should it throw.
  task(data);
  return true;
}

[[noreturn]] void exit_process(std::uint16_t status) {
  throw fake::Exited{status};
}

}  // namespace platform
