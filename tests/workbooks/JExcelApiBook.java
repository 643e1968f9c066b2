// Writes jexcelapi.xls with JExcelApi (Debian's libjexcelapi-java 2.6.12): date-times under a
// time format (a date with its time, a midnight date, JExcelApi's time of day on 1970-01-01),
// a time of day under a date format, and formulas, which it writes with the result 4 and
// marked to be calculated when the file opens:
//   apt-get install libjexcelapi-java
//   javac -cp /usr/share/java/jxl.jar JExcelApiBook.java
//   java -cp /usr/share/java/jxl.jar:. JExcelApiBook OUTPUT_DIR/jexcelapi.xls
import java.io.File;
import java.util.Calendar;
import java.util.TimeZone;
import jxl.Workbook;
import jxl.write.DateFormat;
import jxl.write.DateTime;
import jxl.write.Formula;
import jxl.write.Label;
import jxl.write.Number;
import jxl.write.WritableCellFormat;
import jxl.write.WritableSheet;
import jxl.write.WritableWorkbook;

public class JExcelApiBook {
    public static void main(String[] args) throws Exception {
        TimeZone.setDefault(TimeZone.getTimeZone("GMT"));
        WritableWorkbook book = Workbook.createWorkbook(new File(args[0]));
        WritableSheet sheet = book.createSheet("客户", 0);
        WritableCellFormat time = new WritableCellFormat(new DateFormat("hh:mm"));
        WritableCellFormat date = new WritableCellFormat(new DateFormat("yyyy-MM-dd"));
        String[] heading = {"客户名称", "时间格式的日期时间", "时间格式的日期", "时间格式的时间", "日期格式的时间",
                            "公式1+1", "日期公式", "文字公式", "数量"};
        for (int c = 0; c < heading.length; c++) sheet.addCell(new Label(c, 0, heading[c]));
        Calendar when = Calendar.getInstance();
        sheet.addCell(new Label(0, 1, "上海青禾"));
        when.clear();
        when.set(2024, Calendar.MARCH, 5, 14, 30, 0);
        sheet.addCell(new DateTime(1, 1, when.getTime(), time));
        when.clear();
        when.set(2024, Calendar.MARCH, 5);
        sheet.addCell(new DateTime(2, 1, when.getTime(), time));
        when.clear();
        when.set(1970, Calendar.JANUARY, 1, 9, 30, 0);
        sheet.addCell(new DateTime(3, 1, when.getTime(), time));
        // A time only: its serial without the day.
        sheet.addCell(new DateTime(4, 1, when.getTime(), date, true));
        sheet.addCell(new Formula(5, 1, "1+1"));
        sheet.addCell(new Formula(6, 1, "DATE(2024,3,5)", date));
        sheet.addCell(new Formula(7, 1, "CONCATENATE(\"abc\",\"@x.cn\")"));
        sheet.addCell(new Number(8, 1, 3));
        book.write();
        book.close();
    }
}
