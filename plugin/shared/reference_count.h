// The counting rules every object of the plug-in follows. Counts are plain integers: the host
// calls from one thread at a time.
#pragma once

// AddRef answers 0, never the new count.
inline long AddReference(long& count) {
    ++count;
    return 0;
}

// Release answers the count left; the call that reaches 0 destroys the object and answers 0.
// A count already at 0 is left alone.
template <class Object>
long ReleaseReference(Object* object, long& count) {
    if (count == 0)
        return 0;
    if (--count > 0)
        return count;
    delete object;
    return 0;
}
