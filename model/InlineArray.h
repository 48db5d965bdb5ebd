// A short array of plain values kept inside its owner: the first Inline
// elements need no allocation of their own, longer arrays move to the heap.
// Used where the model holds one small list per vertex (its bone bindings),
// so that a million vertices are not a million allocations, and copying a
// vertex copies its lists without touching the heap.
#pragma once

#include <irrlicht.h>

#include <cstring>
#include <type_traits>

namespace irr
{
namespace core
{

template <class T, u32 Inline>
class CInlineArray
{
	static_assert(std::is_trivially_copyable<T>::value, "plain values only: they are copied as bytes");
	static_assert(Inline > 0, "room for at least one element");

public:
	CInlineArray() : Used(0), Allocated(Inline) {}
	CInlineArray(const CInlineArray& other) : Used(0), Allocated(Inline) { *this = other; }
	~CInlineArray() { release(); }

	CInlineArray& operator=(const CInlineArray& other)
	{
		if (this != &other)
		{
			Used = 0;
			reserve(other.Used);
			if (other.Used)
				std::memcpy(data(), other.data(), other.Used * sizeof(T));
			Used = other.Used;
		}
		return *this;
	}

	void push_back(const T& element)
	{
		if (Used == Allocated)
		{
			// The element may live in this array: keep it before growing.
			const T copy = element;
			reserve(Allocated * 2);
			data()[Used++] = copy;
			return;
		}
		data()[Used++] = element;
	}

	// Sets the number of elements; new ones are zero.
	void set_used(u32 count)
	{
		reserve(count);
		if (count > Used)
			std::memset(static_cast<void*>(data() + Used), 0, (count - Used) * sizeof(T));
		Used = count;
	}
	void clear() { Used = 0; }

	u32 size() const { return Used; }
	bool empty() const { return Used == 0; }
	T& operator[](u32 index) { _IRR_DEBUG_BREAK_IF(index >= Used) return data()[index]; }
	const T& operator[](u32 index) const { _IRR_DEBUG_BREAK_IF(index >= Used) return data()[index]; }
	T* pointer() { return data(); }
	const T* const_pointer() const { return data(); }

private:
	T* data() { return Allocated > Inline ? Heap : Stored; }
	const T* data() const { return Allocated > Inline ? Heap : Stored; }

	void reserve(u32 count)
	{
		if (count <= Allocated)
			return;
		T* grown = new T[count];
		if (Used)
			std::memcpy(grown, data(), Used * sizeof(T));
		release();
		Heap = grown;
		Allocated = count;
	}

	void release()
	{
		if (Allocated > Inline)
			delete[] Heap;
		Allocated = Inline;
	}

	u32 Used;
	u32 Allocated;  // Inline while the elements are stored in place
	union
	{
		T Stored[Inline];
		T* Heap;
	};
};

} // namespace core
} // namespace irr
