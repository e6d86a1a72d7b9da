var d: TDateTime; y, m, dd: Word;
begin
  d := EncodeDate(2024, 2, 29);
  Print(FormatDateTime('yyyy-mm-dd', d));
  Print(FormatDateTime('dd/mm/yy', d + 1));
  DecodeDate(d, y, m, dd);
  Print(IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(dd));
  Print(Trunc(EncodeDate(1899, 12, 31)));
end.
