/*
 * Runs an export from a book window. It uses the second viewer when that one is asked for and has
 * a formatter, and otherwise the main viewer. It asks for a file name, and the chosen filter
 * decides the export kind and extension. Then it writes the search's result list, or the
 * exporter's text, or, for an outside exporter, an envelope file that a detached program receives.
 * The save dialog and the process starter are function members, set here to the Qt dialog and
 * QProcess::startDetached. The filter gets the outside exporters from the settings once.
 */
#include "app/commands/exportdispatch.h"

#include <QFileDialog>
#include <QProcess>
#include <memory>

#include "app/bookwindow/bookwindow.h"
#include "app/commands/exportrules.h"
#include "app/common/dialogs.h"
#include "app/common/pathtext.h"
#include "engine/inifile.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/settings.h"
#include "engine/tokenize.h"
#include "render/exporter.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

std::optional<TSaveChoice> runQtSaveDialog(QWidget* parent, const QString& suggested,
                                           const QStringList& types) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The name typed may still get its extension: the export asks about replacing the name it writes.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(types);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The filter index counts from 1: the first filter gives 1, and a filter not in the list gives 0
  // because indexOf returns -1.
  return TSaveChoice{dialog.selectedFiles().front(), int(types.indexOf(dialog.selectedNameFilter())) + 1};
}

std::unique_ptr<TExporter> makeExporter(TExportKind kind, TTextViewer& viewer) {
  TTextFormatter& formatter = *viewer.formatter();
  switch (kind) {
    case TExportKind::Html:
    case TExportKind::HtmlPre: {
      auto html = std::make_unique<THTMLExporter>(formatter, viewer);
      html->setUsePre(kind == TExportKind::HtmlPre);
      return html;
    }
    case TExportKind::Text:
      return std::make_unique<TTXTExporter>(formatter, viewer);
    case TExportKind::Outside:
      // Outside falls through to the custom exporter below.
      break;
  }
  return std::make_unique<TCustomExporter>(formatter, viewer);
}

// The name of the export: the query of the viewer's search, when it has one.
QString suggestedName(const TTextViewer& viewer) {
  const TSearch* search = viewer.formatter()->activesearch();
  // Without a search or with an empty query, the dialog suggests no name.
  if (!search || search->querytext().empty()) return {};
  return qtext(SafeFileName(search->querytext(), CurrentLanguageId()));
}

}  // namespace

TExportDispatch::TExportDispatch(TDialogs& dialogs, const TProgramSettings& settings)
    : runSaveDialog_(runQtSaveDialog),
      startDetached_([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
      }),
      dialogs_(dialogs),
      settings_(settings),
      filter_(kBaseExportFilter) {}

void TExportDispatch::BuildExportFilter() {
  // Only the first call reads the settings; later exports reuse that filter.
  if (filterBuilt_) return;
  if (const TMemIniFile* ini = settings_.SettingsIni()) filter_ += OutsideFilterPart(OutsideExporters(*ini));
  filterBuilt_ = true;
}

void TExportDispatch::Export(TfrmData& window, int source) {
  // Without a book or a formatter on the main viewer there is nothing to export.
  if (!window.HasBook() || !window.Viewer()->formatter()) return;
  TTextViewer* viewer = window.Viewer();
  if (source == kSecondViewer && window.Viewer2()->formatter()) viewer = window.Viewer2();
  const QString suggested = suggestedName(*viewer);
  BuildExportFilter();
  const std::optional<TSaveChoice> choice = runSaveDialog_(&window, suggested, DialogFilters(filter_));
  if (!choice || choice->file.isEmpty()) return;
  const TExportChoice type = ExportChoice(filter_, choice->filterIndex);
  const std::filesystem::path file = WithExtension(QStringToPath(choice->file), type.extension);
  if (!ConfirmReplace(dialogs_, &window, file)) return;
  std::u16string cmd;
  const TMemIniFile* ini = settings_.SettingsIni();
  // Only an outside kind with an extension looks up a command. The extension's first character is
  // dropped for the lookup.
  if (type.kind == TExportKind::Outside && ini && !type.extension.empty())
    cmd = ExporterCommand(*ini, std::u16string_view(type.extension).substr(1));
  // The result list is written by the search itself. No exporter is made for it, and it comes
  // after the replace question for the final name.
  if (source == kResultList) {
    window.Search().ExportResultList(file);
    return;
  }
  const std::unique_ptr<TExporter> exporter = makeExporter(type.kind, *viewer);
  // The export starts at the viewer's top line and takes at most kMaxExportLines lines.
  exporter->Export(viewer->topline(), kMaxExportLines);
  // Without a command, the exporter's text goes straight to the chosen file.
  if (cmd.empty()) {
    exporter->Result().SaveToFile(file);
    return;
  }
  // The envelope is a second file with its own replace question. Its text has its tags balanced
  // and is wrapped before it is saved, and only then is the program given the envelope and the
  // target file.
  const std::filesystem::path envelope = EnvelopeFile(file);
  if (!ConfirmReplace(dialogs_, &window, envelope)) return;
  TWideStringList lines;
  lines.SetTextStr(BalanceTags(exporter->Result().GetTextStr()));
  WrapInEnvelope(lines);
  lines.SaveToFile(envelope);
  const std::optional<TExporterCall> call = ExporterCall(cmd, envelope, file);
  // A command that builds no call is reported as not started, just like a program that fails to
  // start.
  if (!call || !startDetached_(call->program, call->arguments))
    dialogs_.message(
        &window, TMessageKind::Error, QStringLiteral("Error"),
        qtext(formatlocalized(
            translated(u"exporternotstarted", u"The exporter \"%s\" could not be started.").toStdU16String(),
            cmd)));
}

}  // namespace sorvane
