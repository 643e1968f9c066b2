#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QVariantMap>
#include <QWidget>

class QLabel;

// A light-blue panel with a gradient title bar that shows a caption.
// Geometry is kept in twips (15 to the pixel) so the layout stays exact; pixels are only
// derived for drawing. The bar, its face and the body frame are painted; the caption is a
// child label named "Label1".
class UserControl1 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QFont Font READ captionFont WRITE setCaptionFont NOTIFY captionFontChanged)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption NOTIFY captionChanged)

public:
    explicit UserControl1(QWidget* parent = nullptr);

    QFont captionFont() const { return m_font; }
    void setCaptionFont(const QFont& font);
    QString caption() const;
    void setCaption(const QString& text);

    // Saved state: only values that differ from their defaults are stored.
    Q_INVOKABLE QVariantMap writeProperties() const;
    Q_INVOKABLE void readProperties(const QVariantMap& bag);

    // Size in twips; setting it resizes the widget to the matching pixels.
    Q_INVOKABLE QSize twipsSize() const { return m_twips; }
    Q_INVOKABLE void setTwipsSize(int width, int height);
    // Geometry in twips of "Shape1", "Image1", "Label1" or "Shape2"; a null rect otherwise.
    Q_INVOKABLE QRect partTwips(const QString& part) const;

signals:
    void captionFontChanged();
    void captionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont ambientFont() const;
    void layoutParts();

    QSize m_twips;
    QRect m_shape1, m_image1, m_label1, m_shape2;  // twips
    QFont m_font;
    QImage m_face;
    QLabel* m_label = nullptr;
};
