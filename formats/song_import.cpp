// Import: read the song, write the module, gather the warnings.
#include "formats/song_import.h"

#include "formats/mod_reader.h"
#include "formats/mxm_writer.h"
#include "formats/xm_reader.h"

namespace formats {

ImportResult import_song(const uint8_t* data, size_t length) {
    ImportResult result;
    Song song;
    ImportWarnings warnings;
    bool read = xm_detect(data, length) ? xm_read(data, length, song, warnings, result.fault)
                                        : mod_read(data, length, song, warnings, result.fault);
    if (read) {
        std::vector<std::string> notes;
        read = mxm_write(song, result.module, notes, result.fault);
        for (const std::string& n : notes) warnings.note(n);
    }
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
    return xm_detect(data, length) || mod_detect(data, length);
}

}  // namespace formats
