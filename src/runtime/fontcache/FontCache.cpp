// The library's entry points, the FreeType library shared by all font objects, the font files read
// once per path, and the statistics.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "runtime/fontcache/FontCachePrivate.h"

namespace fontcache {

namespace {

// Larger files are refused: no font the kit ships comes near, and reading one must stay bounded.
constexpr long MaxFontFileBytes = 256L << 20;

struct TSharedState {
    std::mutex Lock;
    FT_Library Library = nullptr;
    bool Tried = false;
    std::map<std::string, std::weak_ptr<const TFontFile>> Files;  // path -> bytes in use
};

// Not destroyed by a static destructor: font objects the host still holds at exit must not find
// their library gone. The unload hook below frees it when nothing uses it.
TSharedState* SharedState = nullptr;
TSharedState& Shared() {
    static TSharedState* state = SharedState = new TSharedState;
    return *state;
}

std::shared_ptr<const TFontFile> ReadFile(const char* Path) {
    std::FILE* f = std::fopen(Path, "rb");
    if (!f) return nullptr;
    auto file = std::make_shared<TFontFile>();
    file->Path = Path;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= MaxFontFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        file->Bytes.resize(size_t(size));
        ok = std::fread(file->Bytes.data(), 1, file->Bytes.size(), f) == file->Bytes.size();
    }
    std::fclose(f);
    return ok ? file : nullptr;
}

}  // namespace

TLibraryLock LockLibrary() {
    TSharedState& s = Shared();
    TLibraryLock lock{std::unique_lock<std::mutex>(s.Lock), nullptr};
    if (!s.Tried) {
        s.Tried = true;
        if (FT_Init_FreeType(&s.Library) != 0) s.Library = nullptr;
    }
    lock.Library = s.Library;
    return lock;
}

std::shared_ptr<const TFontFile> OpenFontFile(const char* Path) {
    if (!Path || !*Path) return nullptr;
    TSharedState& s = Shared();
    {
        std::lock_guard<std::mutex> guard(s.Lock);
        auto it = s.Files.find(Path);
        if (it != s.Files.end())
            if (auto file = it->second.lock()) return file;
    }
    std::shared_ptr<const TFontFile> file = ReadFile(Path);  // outside the lock: may be slow
    if (!file) return nullptr;
    std::lock_guard<std::mutex> guard(s.Lock);
    std::weak_ptr<const TFontFile>& slot = s.Files[Path];
    if (auto other = slot.lock()) return other;  // another thread read it meanwhile
    slot = file;
    return file;
}

TGlobalStats& Stats() {
    static TGlobalStats stats;  // atomics only: nothing to destroy, so it is safe in the unload hook too
    return stats;
}

namespace {

int32_t LiveFiles(TSharedState& s, bool Prune) {
    int32_t n = 0;
    for (auto it = s.Files.begin(); it != s.Files.end();) {
        if (it->second.expired()) {
            it = Prune ? s.Files.erase(it) : std::next(it);
        } else {
            ++n;
            ++it;
        }
    }
    return n;
}

// Unload hook: FreeType's memory goes back when no font object is left.
__attribute__((destructor)) void FinalizeFontCache() {
    if (!SharedState || Stats().Fonts.load() != 0) return;  // never used, or still in use
    {
        std::lock_guard<std::mutex> guard(SharedState->Lock);
        if (SharedState->Library) FT_Done_FreeType(SharedState->Library);
        SharedState->Library = nullptr;
    }
    delete SharedState;  // the library is going away with its code: nothing can ask for it again
    SharedState = nullptr;
}

}  // namespace

}  // namespace fontcache

using namespace fontcache;

extern "C" FONTCACHE_API TCacheFont* FontCache_AcquireFont(const char* FileName, const TQFDescription* Description) {
    try {
        return MakeFont(FileName, Description);
    } catch (...) {
        // Out of memory while opening: a font without a file still measures and never fails.
        try {
            return MakeFont(nullptr, nullptr);
        } catch (...) {
            return nullptr;  // nothing left to give
        }
    }
}

extern "C" FONTCACHE_API void FontCache_CleanUp() {
    Stats().CleanUpGeneration.fetch_add(1);
    TSharedState& s = Shared();
    std::lock_guard<std::mutex> guard(s.Lock);
    LiveFiles(s, true);
}

extern "C" FONTCACHE_API int32_t FontCache_GetStats(TQFStats* Out) {
    if (!Out) return 0;
    TQFStats v;
    v.Size = Out->Size;
    TGlobalStats& g = Stats();
    v.Fonts = g.Fonts.load();
    {
        TSharedState& s = Shared();
        std::lock_guard<std::mutex> guard(s.Lock);
        v.Faces = LiveFiles(s, false);
    }
    v.Glyphs = g.Glyphs.load();
    v.CacheBytes = g.CacheBytes.load();
    v.Hits = g.Hits.load();
    v.Misses = g.Misses.load();
    const size_t n = v.Size <= 0 ? 0 : std::min(size_t(v.Size), sizeof(TQFStats));
    std::memcpy(Out, &v, n);
    return 1;
}
