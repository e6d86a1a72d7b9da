#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// An owning list of objects in insertion order: replacing an item releases the old one, and the
// list releases all its items with itself. Out-of-range indexes throw std::out_of_range.
template<typename T> class TImpObjectList
{
public:
    TImpObjectList() = default;
    TImpObjectList(const TImpObjectList &) = delete;
    TImpObjectList &operator=(const TImpObjectList &) = delete;
    virtual ~TImpObjectList() = default;

    // Takes ownership of AObject and returns its position.
    int Add(std::unique_ptr<T> AObject)
    {
        m_items.push_back(std::move(AObject));
        return static_cast<int>(m_items.size()) - 1;
    }

    // Makes, appends and returns a new item.
    template<typename... Args> T *AddNew(Args &&...args)
    {
        m_items.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return m_items.back().get();
    }

    T *GetItem(int Index) const { return m_items.at(checkedIndex(Index)).get(); }

    void SetItem(int Index, std::unique_ptr<T> Value)
    {
        m_items.at(checkedIndex(Index)) = std::move(Value);
    }

    int Count() const { return static_cast<int>(m_items.size()); }

    void Clear() { m_items.clear(); }

    // First item for which Pred holds; nullptr when none.
    template<typename Pred> T *FindFirst(Pred pred) const
    {
        for (const auto &item : m_items) {
            if (pred(*item))
                return item.get();
        }
        return nullptr;
    }

    // Plain iteration over the items, in order.
    auto begin() const { return Iterator{m_items.begin()}; }
    auto end() const { return Iterator{m_items.end()}; }

private:
    using Items = std::vector<std::unique_ptr<T>>;

    struct Iterator
    {
        typename Items::const_iterator it;
        T *operator*() const { return it->get(); }
        Iterator &operator++()
        {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return it != other.it; }
        bool operator==(const Iterator &other) const { return it == other.it; }
    };

    std::size_t checkedIndex(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw std::out_of_range(
                QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
        return static_cast<std::size_t>(Index);
    }

    Items m_items;
};
