#include "crunch_encoder.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace crunch {
namespace {

constexpr std::uint8_t kBackgroundBase = 16;
constexpr std::uint8_t kNextRow = 24;
constexpr std::uint8_t kSpaces = 25;
constexpr std::uint8_t kRun = 26;
constexpr std::uint8_t kFirstCharacter = 32;

// `length` equal cells. Written as a run code over the first length - tail
// cells and `tail` literal characters after it; tail == length is all literal.
struct Run {
  std::uint8_t ch;
  int length;
  int tail = 0;

  bool CanBeLiteral() const { return ch >= kFirstCharacter; }
  int CodeSize() const { return ch == ' ' ? 2 : 3; }
  std::size_t Size() const { return tail == length ? length : CodeSize() + tail; }
  int LargestTail() const { return CanBeLiteral() ? length - 1 : 0; }  // keeps the code
};

struct Piece {
  std::vector<std::uint8_t> codes;  // colour and row codes before the run
  bool has_run = false;
  Run run{0, 0};
};

std::string Where(int column, int row) {
  return "column " + std::to_string(column) + " of row " + std::to_string(row);
}

std::vector<Piece> Split(const ScreenImage& image) {
  std::vector<Piece> pieces;
  std::uint8_t attr = 0;
  bool colours_set = false;
  for (int row = 1; row <= kRows; ++row) {
    int last_drawn = 0;
    for (int column = 1; column <= kColumns; ++column) {
      if (image.At(column, row) != kNotDrawn) last_drawn = column;
    }
    for (int column = 1; column <= last_drawn;) {
      const Cell cell = image.At(column, row);
      if (cell == kNotDrawn) {
        throw CrunchError(Where(column, row) + " is not drawn, but " + Where(last_drawn, row) +
                          " is: only the end of a row can be left as it was");
      }
      if (cell.attr & 0x80) throw CrunchError(Where(column, row) + " blinks; stored screens do not blink");
      int length = 1;
      while (column + length <= last_drawn && image.At(column + length, row) == cell) ++length;

      Piece piece;
      const std::uint8_t foreground = cell.attr & 0x0F, background = cell.attr >> 4;
      if (!colours_set || foreground != (attr & 0x0F)) piece.codes.push_back(foreground);
      if (!colours_set || background != (attr >> 4)) piece.codes.push_back(kBackgroundBase + background);
      colours_set = true;
      attr = cell.attr;
      piece.has_run = true;
      piece.run = {cell.ch, length};
      pieces.push_back(piece);
      column += length;
    }
    pieces.push_back(Piece{{kNextRow}});
  }
  pieces.push_back(Piece{std::vector<std::uint8_t>(kRowCodes - kRows, kNextRow)});
  return pieces;
}

void ChooseShortest(Run& run) {
  if (run.CanBeLiteral() && run.length <= run.CodeSize()) run.tail = run.length;
}

std::size_t SizeOf(const std::vector<Piece>& pieces) {
  return std::accumulate(pieces.begin(), pieces.end(), std::size_t{0}, [](std::size_t sum, const Piece& p) {
    return sum + p.codes.size() + (p.has_run ? p.run.Size() : 0);
  });
}

std::vector<Run*> RunsOf(std::vector<Piece>& pieces) {
  std::vector<Run*> runs;
  for (Piece& piece : pieces) {
    if (piece.has_run) runs.push_back(&piece.run);
  }
  return runs;
}

// Spends `extra` bytes on longer forms of runs, in this order of preference:
// short runs written out as characters, then the tail of a run code written out,
// then single cells written as run codes. Returns what could not be spent.
std::size_t Lengthen(std::vector<Run*> runs, std::size_t extra) {
  std::stable_sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) { return a->length < b->length; });
  for (Run* run : runs) {
    if (run->CanBeLiteral() && run->tail == 0) {
      const std::size_t cost = run->length - run->CodeSize();
      if (cost <= extra) {
        run->tail = run->length;
        extra -= cost;
      }
    }
  }
  for (Run* run : runs) {
    if (run->tail == 0) {
      const std::size_t step = std::min<std::size_t>(extra, run->LargestTail());
      run->tail = static_cast<int>(step);
      extra -= step;
    }
  }
  for (Run* run : runs) {
    if (run->tail == run->length && extra > 0) {
      // All literal so far: a run code over the first cells costs code size + tail.
      for (int tail = run->length - 1; tail >= 0; --tail) {
        const std::size_t grown = run->CodeSize() + tail;
        if (grown > run->Size() && grown - run->Size() <= extra) {
          extra -= grown - run->Size();
          run->tail = tail;
          break;
        }
      }
    }
  }
  return extra;
}

std::vector<std::uint8_t> Emit(const std::vector<Piece>& pieces) {
  std::vector<std::uint8_t> out;
  for (const Piece& piece : pieces) {
    out.insert(out.end(), piece.codes.begin(), piece.codes.end());
    if (!piece.has_run) continue;
    const Run& run = piece.run;
    const int coded = run.length - run.tail;
    if (coded > 0) {
      out.push_back(run.ch == ' ' ? kSpaces : kRun);
      out.push_back(static_cast<std::uint8_t>(coded - 1));
      if (run.ch != ' ') out.push_back(run.ch);
    }
    out.insert(out.end(), run.tail, run.ch);
  }
  return out;
}

}  // namespace

CrunchRange CrunchedSizes(const ScreenImage& image) {
  std::vector<Piece> pieces = Split(image);
  for (Run* run : RunsOf(pieces)) ChooseShortest(*run);
  const std::size_t smallest = SizeOf(pieces);
  std::size_t largest = smallest;
  for (const Run* run : RunsOf(pieces)) {
    const std::size_t longest = run->CanBeLiteral() ? std::max<std::size_t>(run->length, run->CodeSize() + run->LargestTail())
                                                    : run->Size();
    largest += longest - run->Size();
  }
  return {smallest, largest};
}

std::vector<std::uint8_t> Crunch(const ScreenImage& image, std::size_t target) {
  std::vector<Piece> pieces = Split(image);
  for (Run* run : RunsOf(pieces)) ChooseShortest(*run);
  const std::size_t smallest = SizeOf(pieces);
  if (smallest > target) {
    throw CrunchError("the art needs at least " + std::to_string(smallest) + " bytes, " +
                      std::to_string(smallest - target) + " more than the " + std::to_string(target) +
                      " it must fit in: simplify it");
  }
  const std::size_t left = Lengthen(RunsOf(pieces), target - smallest);
  if (left > 0) {
    throw CrunchError("the art reaches no more than " + std::to_string(target - left) + " of the " +
                      std::to_string(target) + " bytes it must take: add detail to it");
  }
  std::vector<std::uint8_t> bytes = Emit(pieces);
  if (bytes.size() != target) throw CrunchError("internal: crunched to " + std::to_string(bytes.size()) + " bytes");
  return bytes;
}

}  // namespace crunch
