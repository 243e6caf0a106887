#pragma once
// The searchable, paged result list of the recipe books: a search field, a
// "<" / "Page n/m" / ">" row and the results of the current page, each under
// a grey separator. The caller gives the search (text to results) and the
// view of one result; everything else is rebuilt from the explorer's own
// query, page and page count by builders, so typing reruns the search and a
// page turn shows the new page at the next layout.
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "Core/Format.h"
#include "UI/Builder.h"
#include "UI/Controls.h"
#include "UI/Layout.h"

template <typename T>
class Explorer : public Column {
public:
    using Search = std::function<std::vector<T>(std::string)>;
    using View = std::function<Widget*(T)>;

    Explorer(int itemsPerPage, Search search, View view) {
        addAll(new TextField(query),
               new Row(new Button("<", [this] { previousPage(); }), 1, makePageLabel(),
                       new Button(">", [this] { nextPage(); })),
               1, makeResultArea(itemsPerPage, std::move(search), std::move(view)));
    }

    int getPage() const { return page; }
    int getPages() const { return pages; }
    const std::string& getQuery() const { return query; }

private:
    void previousPage() {
        if (page != 0) --page;
    }
    void nextPage() {
        if (page < pages - 1) ++page;
    }

    Widget* makePageLabel() {
        return new Builder<int>(page, [this](const int&) {
            return new Builder<int>(pages, [this](const int&) {
                return new Center(new Label(formatString("Page $+/$+", page + 1, pages)));
            });
        });
    }

    Widget* makeResultArea(int itemsPerPage, Search search, View view) {
        return new Builder<int>(page, [this, itemsPerPage, search, view](const int& builtPage) {
            return new Builder<std::string>(query, [this, itemsPerPage, search, view, builtPage](const std::string&) {
                return makeResults(itemsPerPage, search, view, builtPage);
            });
        });
    }

    // Also sets the page count, and goes back to the first page when the
    // current one no longer exists; the page builder then runs the search
    // again for page 0.
    Widget* makeResults(int itemsPerPage, const Search& search, const View& view, int builtPage) {
        const std::vector<T> results = search(std::string(query));
        const int n = static_cast<int>(results.size());
        pages = (itemsPerPage + n - 1) / itemsPerPage;
        if (pages <= page) page = 0;
        std::list<Widget*> shown;
        for (int i = builtPage * itemsPerPage; i < n && i < (builtPage + 1) * itemsPerPage; ++i) {
            shown.push_back(new Panel({1, 1}, {0.2176f, 0.2176f, 0.2176f, 1}));
            shown.push_back(view(results[i]));
        }
        return new Column(shown);
    }

    int page = 0;
    int pages = 0;
    std::string query;
};
