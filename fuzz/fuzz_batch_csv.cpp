// libFuzzer target over velkar batch's CSV reader: the bytes are a catalog
// fed to the block reader in pieces of a size the first byte chooses (so
// that records, CRLFs and quotes fall across reads), with a line limit
// and the stop rule it also chooses; every block is then split into
// records and fields as the workers split it.  A crash, hang, leak,
// sanitizer report or broken invariant (a block that does not hold whole
// records, a plain block with a quote or CR) is a finding; refusals are
// fine.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_csv.h"
#include "batch_input.h"

namespace {

using velkar::cli::Block;
using velkar::cli::BlockReader;
using velkar::cli::ByteSource;
using velkar::cli::ReaderOptions;
namespace csv = velkar::cli::csv;

const char *const NAMES[] = {
    "ra", "dec", "pmra", "pmdec", "parallax", "radial_velocity", "source_id", "name", "ref_epoch"};

class MemorySource : public ByteSource {
   public:
    MemorySource(const uint8_t *d, size_t n, size_t step) : d_(d), n_(n), step_(step) {}
    size_t read(char *buf, size_t n) override {
        const size_t k = std::min({n, step_, n_ - at_});
        std::memcpy(buf, d_ + at_, k);
        at_ += k;
        return k;
    }

   private:
    const uint8_t *d_;
    size_t n_, at_ = 0, step_;
};

void check_block(const Block &b, size_t max_line) {
    if (b.kind != Block::ROWS) return;
    if (b.data.empty()) __builtin_trap();
    if (b.plain &&
        (b.data.find('"') != std::string::npos || b.data.find('\r') != std::string::npos))
        __builtin_trap();
    std::vector<std::string_view> fields;
    std::string scratch;
    for (size_t at = 0; at < b.data.size();) {
        const csv::RecordEnd e = csv::find_record_end(b.data, at, true);
        if (!e.complete || e.next <= at || e.end > e.next) __builtin_trap();
        if (e.end - at <= max_line)
            csv::split_record(std::string_view(b.data).substr(at, e.end - at), fields, scratch);
        at = e.next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t knob = data[0];
    ReaderOptions o;
    o.max_line_bytes = 8 + (knob & 0x3f) * 8;
    o.block_bytes = 64;
    o.stop_at_oversized = knob & 0x80;
    o.names = NAMES;
    o.nnames = 9;
    BlockReader reader(o, [&](Block &&b) {
        check_block(b, o.max_line_bytes);
        return true;
    });
    MemorySource src(data + 1, size - 1, 1 + (knob % 7) * 5);
    try {
        auto file = reader.read_header("fuzz", src);
        reader.read_rows(src, file);
    } catch (const std::runtime_error &) {
        // a refusal: the header or a read
    }
    return 0;
}
