/*
 * Holds the update dialog's and menu's wording in ten languages as a compile-time table and picks
 * a row by language number. The strings in a row are matched by position, so each row needs the
 * same thirteen in the same order; one left out in the middle would move the later ones under the
 * wrong labels. A new language needs a row at the index the kit gives it and a larger array size.
 * Callers get references into the table, so no text is copied on a lookup.
 */
#include "update-kit/ui/texts.hpp"

#include <array>

#include "zelo-kit/i18n/catalog_language.hpp"

namespace update_kit::ui {

namespace {

// Columns in the kit's language order: en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru.
constexpr std::array<UpdateTexts, 10> columns{{
    {"Software Update", "Automatically check for updates", "Check for updates", "Checking…", "You are up to date",
     "New version", "Download update", "Downloading", "Show downloaded installer", "Install update",
     "Preparing installation…", "Update ready. Save your work, quit the app normally, then reopen it.",
     "Update did not complete"},
    {"软件更新", "自动检查更新", "检查更新", "正在检查…", "已是最新版本", "可更新到", "下载更新", "正在下载",
     "显示已下载的安装包", "安装更新", "正在准备安装…", "更新已准备好。请保存工作，正常退出应用后再打开。", "更新未完成"},
    {"軟體更新", "自動檢查更新", "檢查更新", "正在檢查…", "已是最新版本", "可更新至", "下載更新", "正在下載",
     "顯示已下載的安裝程式", "安裝更新", "正在準備安裝…", "更新已準備就緒。請儲存工作，正常結束應用程式後重新開啟。",
     "更新未完成"},
    {"ソフトウェア更新", "更新を自動的に確認", "更新を確認", "確認中…", "最新バージョンです", "新しいバージョン",
     "更新をダウンロード", "ダウンロード中", "ダウンロード済みのファイルを表示", "更新をインストール",
     "インストールの準備中…", "更新の準備ができました。作業を保存し、アプリを終了して開き直してください。",
     "更新できませんでした"},
    {"소프트웨어 업데이트", "자동으로 업데이트 확인", "업데이트 확인", "확인 중…", "최신 버전입니다", "새 버전",
     "업데이트 다운로드", "다운로드 중", "다운로드한 설치 파일 보기", "업데이트 설치", "설치 준비 중…",
     "업데이트가 준비되었습니다. 작업을 저장하고 앱을 종료한 후 다시 여세요.", "업데이트를 완료할 수 없습니다"},
    {"Softwareupdate", "Automatisch nach Updates suchen", "Nach Updates suchen", "Suche läuft…", "Die Version ist aktuell",
     "Neue Version", "Update laden", "Download läuft", "Geladene Installationsdatei anzeigen", "Update installieren",
     "Installation wird vorbereitet…", "Update bereit. Arbeit speichern, App beenden und erneut öffnen.",
     "Update fehlgeschlagen"},
    {"Mises à jour", "Rechercher automatiquement les mises à jour", "Rechercher une mise à jour", "Recherche en cours…",
     "Votre version est à jour", "Nouvelle version", "Télécharger la mise à jour", "Téléchargement",
     "Afficher le programme téléchargé", "Installer la mise à jour", "Préparation de l’installation…",
     "Mise à jour prête. Enregistrez votre travail, quittez puis rouvrez l’application.", "Échec de la mise à jour"},
    {"Actualizaciones", "Buscar actualizaciones automáticamente", "Buscar actualizaciones", "Buscando…",
     "La versión está actualizada", "Nueva versión", "Descargar actualización", "Descargando",
     "Mostrar el instalador descargado", "Instalar actualización", "Preparando la instalación…",
     "Actualización lista. Guarda tu trabajo, cierra la aplicación y vuelve a abrirla.", "No se pudo actualizar"},
    {"Atualizações", "Verificar atualizações automaticamente", "Verificar atualizações", "Verificando…",
     "A versão está atualizada", "Nova versão", "Baixar atualização", "Baixando", "Mostrar o instalador baixado",
     "Instalar atualização", "Preparando a instalação…", "Atualização pronta. Salve seu trabalho, feche e reabra o aplicativo.",
     "Falha na atualização"},
    {"Обновление программы", "Автоматически проверять обновления", "Проверить обновления", "Проверка…",
     "Установлена актуальная версия", "Новая версия", "Скачать обновление", "Загрузка", "Показать загруженный установщик",
     "Установить обновление", "Подготовка к установке…",
     "Обновление готово. Сохраните работу, закройте и снова откройте приложение.", "Не удалось обновить"},
}};

}  // namespace

// Bounds the index before using it, since the number comes from outside this table: 5 gives the
// German row, while 10 or 255 is past the end and falls back to row 0, English. The reference
// stays valid for the whole run because the table has static storage.
const UpdateTexts& update_texts_for(std::uint8_t language) { return language < columns.size() ? columns[language] : columns[0]; }

// Asks for the context's active language on each call and caches nothing, so a frame drawn after a
// language change gets the new wording.
const UpdateTexts& update_texts(const ui_toolkit::Context& ctx) {
    return update_texts_for(zelo_kit::i18n::active_language(ctx));
}

}  // namespace update_kit::ui
