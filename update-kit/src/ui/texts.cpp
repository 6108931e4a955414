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

// The client's own failure texts in the other nine columns (zh-CN … ru); texts of others (the
// HTTPS client's, the system's) have none and are shown as they are.
struct FailureRow {
    std::string_view english;
    std::array<std::string_view, 9> others;
};
constexpr std::array<FailureRow, 12> failure_rows{{
    {"Update information exceeds the size limit.",
     {"更新信息超出大小限制。",
      "更新資訊超出大小限制。",
      "更新情報がサイズの上限を超えています。",
      "업데이트 정보가 크기 제한을 넘었습니다.",
      "Die Update-Informationen überschreiten die Größengrenze.",
      "Les informations de mise à jour dépassent la taille autorisée.",
      "La información de actualización supera el límite de tamaño.",
      "As informações de atualização excedem o limite de tamanho.",
      "Сведения об обновлении превышают допустимый размер."}},
    {"The update service returned inconsistent release information.",
     {"更新服务返回的版本信息不一致。",
      "更新服務傳回的版本資訊不一致。",
      "更新サービスから矛盾したリリース情報が返されました。",
      "업데이트 서비스가 일치하지 않는 릴리스 정보를 보냈습니다.",
      "Der Update-Dienst hat widersprüchliche Versionsangaben geliefert.",
      "Le service de mise à jour a renvoyé des informations de version incohérentes.",
      "El servicio de actualizaciones devolvió información de versión incoherente.",
      "O serviço de atualização retornou informações de versão inconsistentes.",
      "Служба обновлений вернула противоречивые сведения о версии."}},
    {"Another instance is downloading this update.",
     {"另一个实例正在下载此更新。",
      "另一個執行個體正在下載此更新。",
      "別のインスタンスがこの更新をダウンロードしています。",
      "다른 인스턴스가 이 업데이트를 다운로드하고 있습니다.",
      "Eine andere Instanz lädt dieses Update bereits herunter.",
      "Une autre instance télécharge déjà cette mise à jour.",
      "Otra instancia está descargando esta actualización.",
      "Outra instância está baixando esta atualização.",
      "Это обновление уже загружает другой экземпляр программы."}},
    {"The download server returned an unexpected response.",
     {"下载服务器返回了意外的响应。",
      "下載伺服器傳回了非預期的回應。",
      "ダウンロードサーバーから予期しない応答が返されました。",
      "다운로드 서버가 예상하지 못한 응답을 보냈습니다.",
      "Der Download-Server hat unerwartet geantwortet.",
      "Le serveur de téléchargement a renvoyé une réponse inattendue.",
      "El servidor de descargas devolvió una respuesta inesperada.",
      "O servidor de download retornou uma resposta inesperada.",
      "Сервер загрузки вернул неожиданный ответ."}},
    {"The update is larger than its release record.",
     {"更新文件大于其发布记录所写的大小。",
      "更新檔案大於其發行記錄所列的大小。",
      "更新ファイルがリリース情報の記載より大きくなっています。",
      "업데이트 파일이 릴리스 기록보다 큽니다.",
      "Das Update ist größer als in seinen Versionsangaben vermerkt.",
      "La mise à jour est plus grande que ne l’indique sa fiche de version.",
      "La actualización es más grande de lo que indica su registro de versión.",
      "A atualização é maior do que indica seu registro de versão.",
      "Обновление больше, чем указано в сведениях о версии."}},
    {"The update does not match the published SHA-256.",
     {"更新文件与公布的 SHA-256 不符。",
      "更新檔案與公布的 SHA-256 不符。",
      "更新ファイルが公開されている SHA-256 と一致しません。",
      "업데이트 파일이 공개된 SHA-256과 일치하지 않습니다.",
      "Das Update stimmt nicht mit der veröffentlichten SHA-256-Prüfsumme überein.",
      "La mise à jour ne correspond pas au SHA-256 publié.",
      "La actualización no coincide con el SHA-256 publicado.",
      "A atualização não corresponde ao SHA-256 publicado.",
      "Обновление не совпадает с опубликованной суммой SHA-256."}},
    {"The saved installer failed verification.",
     {"已保存的安装包未通过校验。",
      "已儲存的安裝程式未通過驗證。",
      "保存済みのインストーラーが検証に失敗しました。",
      "저장된 설치 파일이 검증을 통과하지 못했습니다.",
      "Die gespeicherte Installationsdatei hat die Prüfung nicht bestanden.",
      "Le programme d’installation enregistré n’a pas passé la vérification.",
      "El instalador guardado no superó la verificación.",
      "O instalador salvo não passou na verificação.",
      "Сохранённый установщик не прошёл проверку."}},
    {"The update is not signed.",
     {"此更新没有签名。",
      "此更新沒有簽章。",
      "この更新には署名がありません。",
      "이 업데이트에는 서명이 없습니다.",
      "Das Update ist nicht signiert.",
      "La mise à jour n’est pas signée.",
      "La actualización no está firmada.",
      "A atualização não está assinada.",
      "Обновление не подписано."}},
    {"The update's signature is not valid.",
     {"此更新的签名无效。",
      "此更新的簽章無效。",
      "この更新の署名は無効です。",
      "이 업데이트의 서명이 올바르지 않습니다.",
      "Die Signatur des Updates ist ungültig.",
      "La signature de la mise à jour n’est pas valide.",
      "La firma de la actualización no es válida.",
      "A assinatura da atualização não é válida.",
      "Подпись обновления недействительна."}},
    {"This build has no release signing key, so it cannot check an installer's signature and does not run one.",
     {"此版本没有发布签名密钥，无法校验安装包的签名，因此不会运行安装包。",
      "此版本沒有發行簽章金鑰，無法驗證安裝程式的簽章，因此不會執行安裝程式。",
      "このビルドにはリリース署名鍵がないため、インストーラーの署名を確認できず、実行しません。",
      "이 빌드에는 릴리스 서명 키가 없어 설치 파일의 서명을 확인할 수 없으므로 실행하지 않습니다.",
      "Dieser Build hat keinen Signaturschlüssel für Versionen: Er kann die Signatur einer Installationsdatei nicht prüfen und führt keine aus.",
      "Cette version n’a pas de clé de signature des versions : elle ne peut pas vérifier la signature d’un programme d’installation et n’en lance aucun.",
      "Esta compilación no tiene clave de firma de versiones, así que no puede comprobar la firma de un instalador y no ejecuta ninguno.",
      "Esta compilação não tem chave de assinatura de versões, então não pode verificar a assinatura de um instalador e não executa nenhum.",
      "В этой сборке нет ключа подписи выпусков, поэтому она не может проверить подпись установщика и не запускает его."}},
    {"No user cache directory",
     {"找不到用户缓存文件夹",
      "找不到使用者快取資料夾",
      "ユーザーのキャッシュフォルダーがありません",
      "사용자 캐시 폴더가 없습니다",
      "Kein Cache-Ordner für den Benutzer vorhanden",
      "Aucun dossier de cache utilisateur",
      "No hay carpeta de caché del usuario",
      "Não há pasta de cache do usuário",
      "Нет папки кэша пользователя"}},
    {"No user configuration directory",
     {"找不到用户配置文件夹",
      "找不到使用者設定資料夾",
      "ユーザーの設定フォルダーがありません",
      "사용자 설정 폴더가 없습니다",
      "Kein Konfigurationsordner für den Benutzer vorhanden",
      "Aucun dossier de configuration utilisateur",
      "No hay carpeta de configuración del usuario",
      "Não há pasta de configuração do usuário",
      "Нет папки настроек пользователя"}},
}};

}  // namespace

std::string_view update_failure_text(std::string_view message, std::uint8_t language) {
    if (language == 0 || language >= columns.size()) return message;
    for (const FailureRow& row : failure_rows)
        if (row.english == message) return row.others[language - 1];
    return message;
}

std::string_view update_failure_text(std::string_view message, const UpdateTexts& texts) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (&columns[i] == &texts) return update_failure_text(message, static_cast<std::uint8_t>(i));
    return message;
}

const UpdateTexts& update_texts_for(std::uint8_t language) { return language < columns.size() ? columns[language] : columns[0]; }

const UpdateTexts& update_texts(const ui_toolkit::Context& ctx) {
    return update_texts_for(zelo_kit::i18n::active_language(ctx));
}

}  // namespace update_kit::ui
