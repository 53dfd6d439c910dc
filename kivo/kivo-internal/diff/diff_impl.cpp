#include "kivo-internal/diff/diff_impl.h"

#include "kivo-common/internal_error.h"
#include "kivo-internal/diff/offset_vec.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

namespace kivo::diff {

std::ostream& operator<<(std::ostream& os, const DiffOp& op) {
    if (op.kind == DiffOp::Kind::Insert) {
        return os << "insert(" << op.old_index << ", " << op.new_index << ", " << op.len << ")";
    }
    return os << "delete(" << op.old_index << ", " << op.len << ")";
}

namespace {

// Elements are compared four at a time, then one by one.
std::size_t common_prefix(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i + 4 <= n && a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2] &&
           a[i + 3] == b[i + 3]) {
        i += 4;
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

std::size_t common_suffix(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t la = a.size();
    const std::size_t lb = b.size();
    std::size_t i = 0;
    while (i + 4 <= n && a[la - 1 - i] == b[lb - 1 - i] && a[la - 2 - i] == b[lb - 2 - i] &&
           a[la - 3 - i] == b[lb - 3 - i] && a[la - 4 - i] == b[lb - 4 - i]) {
        i += 4;
    }
    while (i < n && a[la - 1 - i] == b[lb - 1 - i]) {
        ++i;
    }
    return i;
}

// The refined search's limits: ranges below 128 x 128, and at most 10000
// settled cells plus open entries before it hands the range back.
constexpr std::uint64_t REFINED_MAX_PRODUCT = 16383;
constexpr std::size_t REFINED_BUDGET = 10000;

enum StepKind : std::uint8_t { Insertion = 0, Deletion = 1, Match = 2 };

struct HeapEntry {
    std::uint16_t o;
    std::uint16_t t;
    std::uint32_t cost;
    std::uint8_t kind;
};

// A min-heap by cost alone, with fixed tie rules: push sifts up while
// strictly cheaper than the parent; pop moves the last entry to the root,
// sinks it to the bottom along the cheaper child (the right one on a tie),
// then sifts it up.
class CostHeap {
public:
    [[nodiscard]] std::size_t size() const { return data_.size(); }
    [[nodiscard]] bool empty() const { return data_.empty(); }

    void push(HeapEntry e) {
        data_.push_back(e);
        sift_up(data_.size() - 1);
    }

    HeapEntry pop() {
        HeapEntry top = data_.front();
        HeapEntry last = data_.back();
        data_.pop_back();
        if (!data_.empty()) {
            data_[0] = last;
            std::size_t pos = 0;
            const std::size_t end = data_.size();
            std::size_t child = 1;
            while (end >= 2 && child <= end - 2) {
                if (data_[child + 1].cost <= data_[child].cost) {
                    ++child;
                }
                data_[pos] = data_[child];
                pos = child;
                child = 2 * pos + 1;
            }
            if (child == end - 1) {
                data_[pos] = data_[child];
                pos = child;
            }
            data_[pos] = last;
            sift_up(pos);
        }
        return top;
    }

private:
    void sift_up(std::size_t pos) {
        HeapEntry e = data_[pos];
        while (pos > 0) {
            const std::size_t parent = (pos - 1) / 2;
            if (!(e.cost < data_[parent].cost)) {
                break;
            }
            data_[pos] = data_[parent];
            pos = parent;
        }
        data_[pos] = e;
    }

    std::vector<HeapEntry> data_;
};

struct Snake {
    enum class Kind { Split, None, Timeout } kind;
    std::size_t x = 0;
    std::size_t y = 0;
};

class Differ {
public:
    Differ(DiffHandler& handler, const UpdateOptions& options, std::span<const std::uint32_t> old_seq,
           std::span<const std::uint32_t> new_seq, const WallClock& clock)
        : handler_(handler), options_(options), old_(old_seq), new_(new_seq), clock_(clock),
          vf_((old_seq.size() + new_seq.size() + 1) / 2 + 1),
          vb_((old_seq.size() + new_seq.size() + 1) / 2 + 1) {
        if (options_.timeout_ms) {
            start_ms_ = double(clock_.now_ms());
        }
    }

    std::expected<void, UpdateTimeoutError> conquer(std::size_t os, std::size_t oe, std::size_t ns,
                                                    std::size_t ne) {
        const std::size_t prefix = common_prefix(old_.subspan(os, oe - os), new_.subspan(ns, ne - ns));
        os += prefix;
        ns += prefix;
        const std::size_t suffix = common_suffix(old_.subspan(os, oe - os), new_.subspan(ns, ne - ns));
        oe -= suffix;
        ne -= suffix;
        if (os == oe && ns == ne) {
            return {};
        }
        const std::size_t n = oe - os;
        const std::size_t m = ne - ns;
        if (options_.use_refined_diff &&
            std::uint64_t(std::max<std::size_t>(n, 1)) * std::max<std::size_t>(m, 1) <= REFINED_MAX_PRODUCT) {
            if (n != 0 && m != 0 && refined(os, oe, ns, ne)) {
                return {};
            }
        }
        if (m == 0) {
            handler_.delete_(os, n);
            return {};
        }
        if (n == 0) {
            handler_.insert(os, ns, m);
            return {};
        }
        const Snake snake = middle_snake(os, oe, ns, ne);
        switch (snake.kind) {
        case Snake::Kind::Timeout:
            return std::unexpected(UpdateTimeoutError{});
        case Snake::Kind::Split: {
            auto first = conquer(os, snake.x, ns, snake.y);
            if (!first) {
                return first;
            }
            return conquer(snake.x, oe, snake.y, ne);
        }
        case Snake::Kind::None:
            handler_.delete_(os, n);
            handler_.insert(os, ns, m);
            return {};
        }
        panic_unreachable();
    }

private:
    bool timed_out() const {
        if (!options_.timeout_ms) {
            return false;
        }
        return double(clock_.now_ms()) - start_ms_ > *options_.timeout_ms;
    }

    Snake middle_snake(std::size_t os, std::size_t oe, std::size_t ns, std::size_t ne) {
        const std::int64_t n = std::int64_t(oe - os);
        const std::int64_t m = std::int64_t(ne - ns);
        const std::int64_t delta = n - m;
        const bool odd = (delta & 1) != 0;
        vf_[1] = 0;
        vb_[1] = 0;
        const std::int64_t d_max = (n + m + 1) / 2;
        for (std::int64_t d = 0; d <= d_max; ++d) {
            for (std::int64_t k = d; k >= -d; k -= 2) {
                std::uint64_t x =
                    (k == -d || (k != d && vf_[k - 1] < vf_[k + 1])) ? vf_[k + 1] : vf_[k - 1] + 1;
                const std::int64_t y = std::int64_t(x) - k;
                const std::size_t x0 = x;
                const std::size_t y0 = std::size_t(y);
                if (std::int64_t(x) < n && y < m) {
                    x += common_prefix(old_.subspan(os + x, oe - os - x),
                                       new_.subspan(ns + std::size_t(y), ne - ns - std::size_t(y)));
                }
                vf_[k] = x;
                if (odd && std::abs(k - delta) <= d - 1 && std::int64_t(vf_[k] + vb_[delta - k]) >= n) {
                    return Snake{Snake::Kind::Split, os + x0, ns + y0};
                }
                if (timed_out()) {
                    return Snake{Snake::Kind::Timeout};
                }
            }
            for (std::int64_t k = d; k >= -d; k -= 2) {
                std::uint64_t x =
                    (k == -d || (k != d && vb_[k - 1] < vb_[k + 1])) ? vb_[k + 1] : vb_[k - 1] + 1;
                std::int64_t y = std::int64_t(x) - k;
                if (std::int64_t(x) < n && y < m) {
                    const std::size_t adv = common_suffix(old_.subspan(os, std::size_t(n) - x),
                                                          new_.subspan(ns, std::size_t(m - y)));
                    x += adv;
                    y += std::int64_t(adv);
                }
                vb_[k] = x;
                if (!odd && std::abs(k - delta) <= d && std::int64_t(vb_[k] + vf_[delta - k]) >= n) {
                    return Snake{Snake::Kind::Split, oe - x, ne - std::size_t(y)};
                }
                if (timed_out()) {
                    return Snake{Snake::Kind::Timeout};
                }
            }
        }
        return Snake{Snake::Kind::None};
    }

    // Least-cost path through the edit grid of two non-empty ranges;
    // starting a new run of insertions or deletions costs 9, continuing one
    // 1, so runs win over scattered edits. False when the budget ran out.
    bool refined(std::size_t os, std::size_t oe, std::size_t ns, std::size_t ne) {
        const std::uint16_t n = std::uint16_t(oe - os);
        const std::uint16_t m = std::uint16_t(ne - ns);
        const auto key = [](std::uint32_t o, std::uint32_t t) { return (o << 16) | t; };
        const auto step_cost = [](std::uint8_t prev, std::uint8_t kind) -> std::uint32_t {
            if (kind == Match) {
                return prev == Match ? 0 : 1;
            }
            return prev == kind ? 1 : 9;
        };
        std::unordered_map<std::uint32_t, std::uint8_t> visited;
        CostHeap heap;
        heap.push(HeapEntry{0, 0, 0, Match});
        bool reached = false;
        while (!heap.empty()) {
            const HeapEntry e = heap.pop();
            if (visited.contains(key(e.o, e.t))) {
                continue;
            }
            visited.emplace(key(e.o, e.t), e.kind);
            if (e.o == n && e.t == m) {
                reached = true;
                break;
            }
            if (visited.size() + heap.size() > REFINED_BUDGET) {
                return false;
            }
            if (e.o < n && !visited.contains(key(e.o + 1, e.t))) {
                heap.push(
                    HeapEntry{std::uint16_t(e.o + 1), e.t, e.cost + step_cost(e.kind, Deletion), Deletion});
            }
            if (e.t < m && !visited.contains(key(e.o, e.t + 1))) {
                heap.push(
                    HeapEntry{e.o, std::uint16_t(e.t + 1), e.cost + step_cost(e.kind, Insertion), Insertion});
            }
            if (e.o < n && e.t < m && old_[os + e.o] == new_[ns + e.t] &&
                !visited.contains(key(e.o + 1, e.t + 1))) {
                heap.push(HeapEntry{std::uint16_t(e.o + 1), std::uint16_t(e.t + 1),
                                    e.cost + step_cost(e.kind, Match), Match});
            }
        }
        if (!reached) {
            return false;
        }
        // Walk back by the recorded kinds, collecting runs.
        std::vector<std::pair<std::uint8_t, std::size_t>> runs;
        std::uint32_t o = n;
        std::uint32_t t = m;
        while (o != 0 || t != 0) {
            const std::uint8_t kind = visited.at(key(o, t));
            if (!runs.empty() && runs.back().first == kind) {
                ++runs.back().second;
            } else {
                runs.emplace_back(kind, 1);
            }
            if (kind == Match) {
                --o;
                --t;
            } else if (kind == Deletion) {
                --o;
            } else {
                --t;
            }
        }
        std::reverse(runs.begin(), runs.end());
        std::size_t old_off = 0;
        std::size_t new_off = 0;
        for (const auto& [kind, len] : runs) {
            if (kind == Deletion) {
                handler_.delete_(os + old_off, len);
                old_off += len;
            } else if (kind == Insertion) {
                handler_.insert(os + old_off, ns + new_off, len);
                new_off += len;
            } else {
                old_off += len;
                new_off += len;
            }
        }
        return true;
    }

    DiffHandler& handler_;
    const UpdateOptions& options_;
    std::span<const std::uint32_t> old_;
    std::span<const std::uint32_t> new_;
    const WallClock& clock_;
    OffsetVec vf_;
    OffsetVec vb_;
    double start_ms_ = 0;
};

} // namespace

std::expected<void, UpdateTimeoutError> myers_diff(DiffHandler& handler, const UpdateOptions& options,
                                                   std::span<const std::uint32_t> old_seq,
                                                   std::span<const std::uint32_t> new_seq,
                                                   const WallClock& clock) {
    Differ differ(handler, options, old_seq, new_seq, clock);
    return differ.conquer(0, old_seq.size(), 0, new_seq.size());
}

} // namespace kivo::diff
