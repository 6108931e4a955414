#pragma once

#include "i18n/tables/de.hpp"
#include "i18n/tables/english.hpp"
#include "i18n/tables/es.hpp"
#include "i18n/tables/fr.hpp"
#include "i18n/tables/ja.hpp"
#include "i18n/tables/ko.hpp"
#include "i18n/tables/pt.hpp"
#include "i18n/tables/ru.hpp"
#include "i18n/tables/zh_cn.hpp"
#include "i18n/tables/zh_hant.hpp"
