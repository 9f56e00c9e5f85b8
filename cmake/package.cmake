# The Debian package terva-rfid_<version>_<arch>.deb, made by `cpack -G DEB`
# in a build folder (scripts/package.sh does that with Debian's build flags).
# It holds what `cmake --install` puts under /usr; its Depends are what
# dpkg-shlibdeps finds in the binaries.

# Packages the program does not link but runs better with: Qt's Russian texts
# (buttons, context menus, file dialogs), Qt's Wayland platform plugin and the
# desktop portal that typing and the clipboard use on Wayland desktops (the
# portal's backend, xdg-desktop-portal-gnome, -kde and so on, comes with the
# desktop). Add new ones here.
set(TERVA_DEB_RECOMMENDS
  qt6-translations-l10n
  qt6-wayland
  xdg-desktop-portal)

# The same address signs the entries of data/changelog.
set(TERVA_DEB_MAINTAINER "Seed 99fb025e maintainers <maintainers@users.noreply.c-seed-99fb025e.example>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terva-rfid)
set(CPACK_PACKAGE_VERSION ${TERVA_VERSION})
set(CPACK_PACKAGE_CONTACT ${TERVA_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN TERVA_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# First line: the synopsis; the rest: the long description (an empty line
# separates paragraphs).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
чтение карт и настройка USB-считывателя RFID-карт
«ТЕРВА Контроль доступа - RFID» работает со считывателем карт
системы контроля доступа, подключённым по USB как последовательный
порт. Программа показывает идентификатор каждой приложенной карты
в десятичном или шестнадцатеричном виде либо по шаблону и передаёт
его другим программам через буфер обмена или набором на клавиатуре.

Она записывает конфигурацию в считыватель и считывает её, хранит
конфигурации в файлах, создаёт и очищает мастер-карты и защищённые
карты.

Пакет содержит также terva-cli (те же действия из командной строки,
для сценариев) и terva-reader-sim (имитатор считывателя на
псевдотерминале).]])

include(CPack)
