// A level trigger on one channel, tested per row by the acquisition.
#pragma once

class CTrgCh {
public:
    enum Kind : int { ABS = 1, UP = 2, DOWN = 3 };

    CTrgCh(int dataIndex, int kind, double level)
        : m_DataIndex(dataIndex), m_Kind(kind), m_Level(level) {}

    // values: the row of current physical values, count its length. UP and
    // DOWN fire once the value was seen on the other side of the level, and
    // keep firing on every later value that meets the test.
    bool Check(const double* values, int count);

    int m_DataIndex;
    int m_Kind;
    double m_Level;
    int m_Armed = 0;
};
