#pragma once
#include <QList>
#include <QStringList>

namespace qm {

// Always false: the administrator-only functions of the windows stay off.
bool IsAdmin();

// Removes the item at Index (0-based); the items after it move up one
// place. An index outside the list changes nothing.
void DeleteArrayItem(QStringList& items, int index);

// Deletes the object a variable holds and sets the variable to nothing;
// nothing happens when it is empty.
template <class T>
void Freel(T*& obj)
{
    T* doomed = obj;
    obj = nullptr;
    delete doomed;
}

// Deletes every object held by the list and empties it.
template <class T>
void FreeAndNilList(QList<T*>& list)
{
    for (T*& item : list)
        Freel(item);
    list.clear();
}

} // namespace qm
