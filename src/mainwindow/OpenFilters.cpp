/*
 * Builds the open dialog's file-type list once and answers whether a path's extension is
 * supported. Each entry is made by splitting a semicolon list into glob patterns. The list keeps
 * the dialog's order. The support test reads only its first two entries, the combined video and
 * audio lists, so a type offered only by its own entry (such as .mts, .gif or .spx) appears in the
 * dialog but is refused by the test.
 */
#include "mainwindow/OpenFilters.h"

#include <QFileInfo>
#include <QSet>

namespace marten {

namespace {

// Patterns are split on ';' and empty pieces are dropped, so the combined lists' trailing ';' adds
// no empty pattern: "*.mpg;*.mpeg" gives two patterns, "*.avi;" gives one.
TFileFilter Filter(const char* description, const char* patterns) {
  TFileFilter filter;
  filter.Description = QString::fromLatin1(description);
  for (const QString& pattern : QString::fromLatin1(patterns).split(QLatin1Char(';'))) {
    if (!pattern.isEmpty()) filter.Patterns << pattern;
  }
  return filter;
}

}  // namespace

// The vector is built on the first call and kept for the program's life, and every caller gets a
// reference to that same vector.
const std::vector<TFileFilter>& OpenDialogFilters() {
  static const std::vector<TFileFilter> filters{
      Filter("All Supported Video Formats",
             "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;"
             "*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"),
      Filter("All Supported Audio Formats",
             "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;"
             "*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"),
      Filter("AVI files (*.avi)", "*.avi"),
      Filter("MPEG4 files (*.mp4)", "*.mp4"),
      Filter("MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"),
      Filter("3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"),
      Filter("Itunes Video files (*.m4v)", "*.m4v"),
      Filter("Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"),
      Filter("Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"),
      Filter("Video CD files (*.dat)", "*.dat"),
      Filter("Quick Time files (*.mov)", "*.mov"),
      Filter("Flash Video files (*.flv)", "*.flv"),
      Filter("Matroska Video files (*.mkv)", "*.mkv"),
      Filter("MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"),
      Filter("Animated GIF files (*.gif)", "*.gif"),
      Filter("H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"),
      Filter("DVD video object files (*.vob)", "*.vob"),
      Filter("MPEG-1 Video files (*.mpv)", "*.mpv"),
      Filter("Video Transport Stream files (*.ts)", "*.ts"),
      Filter("TP Video files (*.tp)", "*.tp"),
      Filter("Maceomeida Flash files (*.swf)", "*.swf"),
      Filter("MP3 Audio files (*.mp3)", "*.mp3"),
      Filter("Advanced Audio Coding files (*.aac)", "*.aac"),
      Filter("Monkey's Audio files (*.ape)", "*.ape"),
      Filter("Ogg Vorbis Audio files (*.ogg)", "*.ogg"),
      Filter("Windows Media Audio files (*.wma)", "*.wma"),
      Filter("MusePack Audio files (*.mpc)", "*.mpc"),
      Filter("MPEG Audio files (*.mpa)", "*.mpa"),
      Filter("MPEG-4 Audio files (*.m4a)", "*.m4a"),
      Filter("Matroska Audio files (*.mka)", "*.mka"),
      Filter("DTS Audio files (*.dts)", "*.dts"),
      Filter("Audio Codec 3 files (*.ac3)", "*.ac3"),
      Filter("Speex Audio files (*.spx)", "*.spx"),
      Filter("Real Audio files (*.ra,*.ram)", "*.ra;*.ram"),
      Filter("MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"),
      Filter("All files (*.*)", "*.*"),
  };
  return filters;
}

bool IsSupportedMediaFile(const QString& path) {
  static const QSet<QString> extensions = [] {
    QSet<QString> set;
    // Entries 0 and 1 must stay the two "All Supported" lists, because reordering the filters
    // changes what counts as supported. The audio list's second "*.OGG" lands in the set only
    // once.
    for (int i = 0; i < 2; ++i) {
      for (const QString& pattern : OpenDialogFilters()[i].Patterns) {
        set.insert(pattern.mid(2).toLower());  // "*.AVI" -> "avi"
      }
    }
    return set;
  }();
  // The suffix after the last dot is lowered, so "clip.Final.MP4" matches "mp4". A name without a
  // dot has an empty suffix, which no pattern produces, so it is refused.
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

}  // namespace marten
