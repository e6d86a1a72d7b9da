VAR Total: INTEGER;
PROCEDURE AddOne;
BEGIN
  total := TOTAL + 1;
END;
Begin
  addone; ADDONE; AddOne;
  print(inttostr(Total));
End.
