// The page's own files, compiled into fxhost from host/serve/web (see host/CMakeLists.txt).
#pragma once

extern const char* const kWebIndexHtml;
extern const char* const kWebPageCss;
extern const char* const kWebPageJs;
