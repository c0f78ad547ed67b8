// Import: pick the reader by content, read the song, fit its samples to the
// card, write the module, gather the warnings.
#include "formats/song_import.h"

#include "formats/it_reader.h"
#include "formats/mod_reader.h"
#include "formats/mxm_writer.h"
#include "formats/s3m_reader.h"
#include "formats/sample_fit.h"
#include "formats/xm_reader.h"

namespace formats {
namespace {

using Reader = bool (*)(const uint8_t*, size_t, Song&, ImportWarnings&, std::string&);

// The tagged formats first: a MOD is known by a tag far into the file, or by none.
Reader reader_for(const uint8_t* data, size_t length) {
    if (xm_detect(data, length)) return xm_read;
    if (s3m_detect(data, length)) return s3m_read;
    if (it_detect(data, length)) return it_read;
    return mod_read;
}

}  // namespace

ImportResult import_song(const uint8_t* data, size_t length, const ImportOptions& options) {
    ImportResult result;
    Song song;
    ImportWarnings warnings;
    bool read = song_format_known(data, length);
    if (!read) result.fault = "it is not an XM, S3M, IT or MOD file";
    if (read) read = reader_for(data, length)(data, length, song, warnings, result.fault);
    std::vector<std::string> notes;
    if (read && options.fit) fit_samples(song, notes);
    if (read) read = mxm_write(song, result.module, notes, result.fault);
    for (const std::string& n : notes) warnings.note(n);
    result.warnings = warnings.lines();
    result.ok = read;
    if (!read) {
        result.module.clear();
        return result;
    }
    result.title = song.title;
    for (const SongInstrument& ins : song.instruments) {
        result.instrument_names.push_back(ins.name);
        std::vector<std::string>& names = result.sample_names.emplace_back();
        for (const SongSample& sample : ins.samples) names.push_back(sample.name);
    }
    return result;
}

bool song_format_known(const uint8_t* data, size_t length) {
    return xm_detect(data, length) || s3m_detect(data, length) || it_detect(data, length) ||
           mod_detect(data, length);
}

}  // namespace formats
