var i: Integer;
begin
  i := 1;
  i := StrToInt('12abc');
end.
